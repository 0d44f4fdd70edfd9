#include "setup/ConfigIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char* const kGroup = "Configuration";
const char* const kFileName = "config.ini";

}  // namespace

QString ConfigIni::getPath_ConfigIni()
{
#ifdef Q_OS_MACOS
    // The program runs from <bundle>.app/Contents/MacOS: the file lies beside the bundles, where
    // both setup programs find it. Outside a bundle the move fails and the folder stays.
    QDir folder(QCoreApplication::applicationDirPath());
    folder.cd(QStringLiteral("../../.."));
    return folder.path() + QLatin1Char('/') + QLatin1String(kFileName);
#else
    // An installed program's own folder is not writable: the choice would be lost without a word.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        return QString();
    return folder + QStringLiteral("/Orlim3/") + QLatin1String(kFileName);
#endif
}

std::optional<int> ConfigIni::readNumber(const char* key)
{
    const QString path = getPath_ConfigIni();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QLatin1String(kGroup));
    const QVariant value = file.value(QLatin1String(key));
    file.endGroup();
    if (!value.isValid())
        return std::nullopt;
    return value.toInt();
}

bool ConfigIni::writeNumbers(const std::vector<std::pair<const char*, int>>& values)
{
    const QString path = getPath_ConfigIni();
    bool written = false;
    if (!path.isEmpty()) {
        QSettings file(path, QSettings::IniFormat);
        file.beginGroup(QLatin1String(kGroup));
        for (const auto& [key, number] : values)
            file.setValue(QLatin1String(key), QString::asprintf("%d", number));
        file.endGroup();
        file.sync();
        written = file.status() == QSettings::NoError;
    }
    if (!written)
        qWarning("Orlim3: cannot write the settings file %s", qPrintable(QDir::toNativeSeparators(path)));
    return written;
}
