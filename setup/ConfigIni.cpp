#include "setup/ConfigIni.h"

#include "T3SetupCtrl/link/PathKind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariantMap>

namespace {

const char* const kGroup = "Configuration";
const char* const kFileName = "config.ini";

// The file at path may be handed to QSettings: a regular file, or nothing yet. Anything else is
// neither read nor written, which the first refusal of a run says.
bool isSettingsFile(const QString& path)
{
    if (pathKind(path) != PathKind::Other)
        return true;
    static bool warned = false;
    if (!warned)
        qWarning("Orlim3: the settings file %s is not a regular file; the settings keep their defaults and are "
                 "not written",
                 qPrintable(QDir::toNativeSeparators(path)));
    warned = true;
    return false;
}

// Parses all of the file's text, so that text not in the format shows now: QSettings parses a
// part only when it is first needed, and would meet such text only while writing. False for such
// a file, which the first one of a run says.
bool inFormat(QSettings& file)
{
    file.allKeys();
    if (file.status() != QSettings::FormatError)
        return true;
    static bool warned = false;
    if (!warned)
        qWarning("Orlim3: the settings file %s is not in the settings format; what cannot be read takes its "
                 "default, and the file is written anew",
                 qPrintable(QDir::toNativeSeparators(file.fileName())));
    warned = true;
    return false;
}

// A file not in the format is removed, and what could be read of the group is handed back to be
// written anew: once QSettings has met an old format error, it reports that in place of the
// write's own outcome. Nothing for a file in the format, which stays as it is.
QVariantMap removedIfNotInFormat(const QString& path)
{
    QVariantMap readable;
    {
        QSettings old(path, QSettings::IniFormat);
        if (inFormat(old))
            return readable;
        old.beginGroup(QLatin1String(kGroup));
        for (const QString& key : old.childKeys())
            readable.insert(key, old.value(key));
    }
    QFile::remove(path);
    return readable;
}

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
    if (path.isEmpty() || !isSettingsFile(path) || !QFileInfo::exists(path))
        return std::nullopt;
    QSettings file(path, QSettings::IniFormat);
    inFormat(file);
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
    if (!path.isEmpty() && !isSettingsFile(path))
        return false;
    bool written = false;
    if (!path.isEmpty()) {
        const QVariantMap readable = removedIfNotInFormat(path);
        QSettings file(path, QSettings::IniFormat);
        file.beginGroup(QLatin1String(kGroup));
        for (auto it = readable.cbegin(); it != readable.cend(); ++it)
            file.setValue(it.key(), it.value());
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
