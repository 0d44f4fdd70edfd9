/*
 * Loads the interface texts of one language into class-wide tables and answers lookups in them.
 * Loading first settles the language, from the saved number or the system locale, with English
 * when its resource is missing; only then does it read the text sections from that file and the
 * language names from a separate index. The program's language set bounds both the filling and the
 * lookups.
 */
#include "T3SetupCtrl/link/LanguageData.h"

#include "T3SetupCtrl/link/LanguageSet.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const char* const kResourcePrefix = ":/Language/l_";
const char* const kIndexResource = ":/Language/l_Idx";

_eLanguageID languageOfSystemLocale(const LanguageSet& set)
{
    const QLocale locale;  // the default locale, which is the system locale in the programs
    for (int id = 0; id < set.languageCount; ++id) {
        if (kLanguageRows[id].system != locale.language())
            continue;
        // LANG_CHS comes before LANG_CHT, so a Chinese locale stops at this row and its name
        // decides between the two.
        if (id == LANG_CHS) {
            const QString name = locale.bcp47Name();
            return (name == QLatin1String("zh-TW") || name == QLatin1String("zh-HK")) ? LANG_CHT : LANG_CHS;
        }
        return static_cast<_eLanguageID>(id);
    }
    // Reached when no offered row matches, such as a Hebrew locale in a set of 23 languages.
    return LANG_ENU;
}

// Overwrites every entry, so a key missing from the file leaves an empty text even when an
// earlier language had filled it.
void readGroup(QSettings& file, const char* group, const char* keyFormat, QString* table, int count)
{
    file.beginGroup(QLatin1String(group));
    // Keys count from 1, table indices from 0: C1 fills index 0. A text with a comma has to be
    // quoted in the file, as QSettings reads an unquoted comma as a list, which toString() turns
    // into an empty text.
    for (int i = 0; i < count; ++i)
        table[i] = file.value(QString::asprintf(keyFormat, i + 1)).toString();
    // Without this the next section would be looked up inside this one.
    file.endGroup();
}

// count is the set's size of the table (fitsLanguageData: within the class-wide table).
QString entry(const QString* table, int count, int index)
{
    return (index >= 0 && index < count) ? table[index] : QString();
}

}  // namespace

_eLanguageID LanguageData::ms_eLangId = LANG_ENU;
QString LanguageData::ms_strLanguageCode = QStringLiteral("ENU");
QString LanguageData::ms_strTrayIcon[TRAY_ICON_COUNT];
QString LanguageData::ms_strConfiguration[CONFIGURATION_COUNT];
QString LanguageData::ms_strCalibration[CALIBRATION_COUNT];
QString LanguageData::ms_strMessageBox[MESSAGE_BOX_COUNT];
QString LanguageData::ms_strLanguageList[LANG_COUNT];

void LanguageData::loadLanguageData(int number)
{
    const LanguageSet& set = programLanguageSet();
    // With 24 languages, 7 gives id 6 (LANG_ENU) and 24 gives LANG_HEB, while 0 or 25 follows the
    // locale.
    ms_eLangId = (number >= 1 && number <= set.languageCount) ? static_cast<_eLanguageID>(number - 1)
                                                              : languageOfSystemLocale(set);
    // Checked before reading, because QSettings opens a missing file without complaint and would
    // only yield empty texts.
    if (!QFileInfo::exists(kResourcePrefix + QLatin1String(kLanguageRows[ms_eLangId].code)))
        ms_eLangId = LANG_ENU;
    // The code always names the language whose texts are loaded.
    ms_strLanguageCode = QLatin1String(kLanguageRows[ms_eLangId].code);

    {
        QSettings file(kResourcePrefix + ms_strLanguageCode, QSettings::IniFormat);
        readGroup(file, "TRAY ICON MENU", "T%d", ms_strTrayIcon, set.trayIconCount);
        readGroup(file, "CONFIGURATION", "C%d", ms_strConfiguration, set.configurationCount);
        readGroup(file, "CALIBRATION WINDOW", "CW%d", ms_strCalibration, set.calibrationCount);
        readGroup(file, "MESSAGEBOX", "M%d", ms_strMessageBox, set.messageBoxCount);
    }
    QSettings index(QString::fromLatin1(kIndexResource), QSettings::IniFormat);
    readGroup(index, "Language", "L%d", ms_strLanguageList, set.languageCount);
}

_eLanguageID LanguageData::getLanguageId() const
{
    return ms_eLangId;
}

QString LanguageData::getTrayIconStr(int index) const
{
    return entry(ms_strTrayIcon, programLanguageSet().trayIconCount, index);
}

QString LanguageData::getConfigurationStr(int index) const
{
    return entry(ms_strConfiguration, programLanguageSet().configurationCount, index);
}

QString LanguageData::getCalibrationStr(int index) const
{
    return entry(ms_strCalibration, programLanguageSet().calibrationCount, index);
}

QString LanguageData::getMessageBoxStr(int index) const
{
    return entry(ms_strMessageBox, programLanguageSet().messageBoxCount, index);
}

QString LanguageData::getLanguageListStr(_eLanguageID id) const
{
    return entry(ms_strLanguageList, programLanguageSet().languageCount, static_cast<int>(id));
}

bool LanguageData::reverseLanguage() const
{
    // Needs no range check: ms_eLangId starts as LANG_ENU, and loadLanguageData stores only ids
    // that have a row.
    return kLanguageRows[ms_eLangId].rightToLeft;
}
