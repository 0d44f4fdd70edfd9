// The launcher as the install rules lay it out: its desktop entry passes the desktop's validator
// and names an icon that lies in the icon theme's folders in the sizes desktops look for.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef INSTALL_BUILD
#error "INSTALL_BUILD must name the build folder to install"
#endif

namespace {

// Installing copies the three programs; validating reads one small file.
const int kInstallMs = 60000;

// Runs the program with the arguments; its exit code (-1 when it did not end) and what it said.
int run(const QString& program, const QStringList& arguments, QString* said)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kInstallMs))
        return -1;
    *said = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace

TEST(DesktopEntry, IsValidAndItsIconIsInstalledInTheThemesSizes)
{
    const QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QString said;
    ASSERT_EQ(run(QStringLiteral(CMAKE_COMMAND), {"--install", INSTALL_BUILD, "--prefix", prefix.path()}, &said), 0)
        << said.toStdString();

    const QString entry = prefix.filePath("share/applications/SetupLauncher.desktop");
    ASSERT_EQ(run("desktop-file-validate", {entry}, &said), 0) << said.toStdString();
    EXPECT_EQ(said, QString()) << "the validator found something to say";

    QSettings fields(entry, QSettings::IniFormat);
    const QString icon = fields.value("Desktop Entry/Icon").toString();
    ASSERT_FALSE(icon.isEmpty()) << "the entry names no icon";
    for (int size : {48, 256}) {
        SCOPED_TRACE(size);
        const QImage picture(
            prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon)));
        EXPECT_EQ(picture.size(), QSize(size, size));
        EXPECT_TRUE(picture.hasAlphaChannel()) << "the tile's round corners let the menu show through";
    }
}
