#include "T3SetupCtrl/link/LanguageData.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>

namespace {

struct LanguageRow {
    const char* code;         // names the resource ":/Language/l_<code>"
    QLocale::Language system; // the system language that selects this row
};

// One row per _eLanguageID, in id order. Rows name the languages by enumerator: Qt 6 numbers
// QLocale::Language differently from Qt 5 (Arabic 14, not 8). Both Chinese rows carry Chinese:
// the locale's BCP 47 name decides between them.
const LanguageRow kLanguages[LANG_COUNT] = {
    {"ARA", QLocale::Arabic},     {"BUL", QLocale::Bulgarian},       {"CHS", QLocale::Chinese},
    {"CHT", QLocale::Chinese},    {"CES", QLocale::Czech},           {"DAN", QLocale::Danish},
    {"ENU", QLocale::English},    {"FAR", QLocale::Persian},         {"FIN", QLocale::Finnish},
    {"FRA", QLocale::French},     {"DEU", QLocale::German},          {"IND", QLocale::Indonesian},
    {"ITA", QLocale::Italian},    {"JPN", QLocale::Japanese},        {"KOR", QLocale::Korean},
    {"LTU", QLocale::Lithuanian}, {"NOR", QLocale::NorwegianBokmal}, {"PLK", QLocale::Polish},
    {"PTB", QLocale::Portuguese}, {"ROM", QLocale::Romanian},        {"RUS", QLocale::Russian},
    {"ESN", QLocale::Spanish},    {"SWE", QLocale::Swedish},         {"HEB", QLocale::Hebrew},
};

const char* const kResourcePrefix = ":/Language/l_";
const char* const kIndexResource = ":/Language/l_Idx";

_eLanguageID languageOfSystemLocale() {
    const QLocale locale; // the default locale, which is the system locale in the programs
    for (int id = 0; id < LANG_COUNT; ++id) {
        if (kLanguages[id].system != locale.language())
            continue;
        if (id == LANG_CHS) {
            const QString name = locale.bcp47Name();
            return (name == QLatin1String("zh-TW") || name == QLatin1String("zh-HK")) ? LANG_CHT : LANG_CHS;
        }
        return static_cast<_eLanguageID>(id);
    }
    return LANG_ENU;
}

// Overwrites every entry, so a key missing from the file leaves an empty text even when an
// earlier language had filled it.
void readGroup(QSettings& file, const char* group, const char* keyFormat, QString* table, int count) {
    file.beginGroup(QLatin1String(group));
    for (int i = 0; i < count; ++i)
        table[i] = file.value(QString::asprintf(keyFormat, i + 1)).toString();
    file.endGroup();
}

template <int N> QString entry(const QString (&table)[N], int index) {
    return (index >= 0 && index < N) ? table[index] : QString();
}

} // namespace

_eLanguageID LanguageData::ms_eLangId = LANG_ENU;
QString LanguageData::ms_strLanguageCode = QStringLiteral("ENU");
QString LanguageData::ms_strTrayIcon[TRAY_ICON_COUNT];
QString LanguageData::ms_strConfiguration[CONFIGURATION_COUNT];
QString LanguageData::ms_strCalibration[CALIBRATION_COUNT];
QString LanguageData::ms_strMessageBox[MESSAGE_BOX_COUNT];
QString LanguageData::ms_strLanguageList[LANG_COUNT];

void LanguageData::loadLanguageData(int number) {
    ms_eLangId = (number >= 1 && number <= LANG_COUNT) ? static_cast<_eLanguageID>(number - 1)
                                                       : languageOfSystemLocale();
    if (!QFileInfo::exists(kResourcePrefix + QLatin1String(kLanguages[ms_eLangId].code)))
        ms_eLangId = LANG_ENU;
    // The code always names the language whose texts are loaded.
    ms_strLanguageCode = QLatin1String(kLanguages[ms_eLangId].code);

    {
        QSettings file(kResourcePrefix + ms_strLanguageCode, QSettings::IniFormat);
        readGroup(file, "TRAY ICON MENU", "T%d", ms_strTrayIcon, TRAY_ICON_COUNT);
        readGroup(file, "CONFIGURATION", "C%d", ms_strConfiguration, CONFIGURATION_COUNT);
        readGroup(file, "CALIBRATION WINDOW", "CW%d", ms_strCalibration, CALIBRATION_COUNT);
        readGroup(file, "MESSAGEBOX", "M%d", ms_strMessageBox, MESSAGE_BOX_COUNT);
    }
    QSettings index(QString::fromLatin1(kIndexResource), QSettings::IniFormat);
    readGroup(index, "Language", "L%d", ms_strLanguageList, LANG_COUNT);
}

_eLanguageID LanguageData::getLanguageId() const {
    return ms_eLangId;
}

QString LanguageData::getTrayIconStr(int index) const {
    return entry(ms_strTrayIcon, index);
}

QString LanguageData::getConfigurationStr(int index) const {
    return entry(ms_strConfiguration, index);
}

QString LanguageData::getCalibrationStr(int index) const {
    return entry(ms_strCalibration, index);
}

QString LanguageData::getMessageBoxStr(int index) const {
    return entry(ms_strMessageBox, index);
}

QString LanguageData::getLanguageListStr(_eLanguageID id) const {
    return entry(ms_strLanguageList, static_cast<int>(id));
}

bool LanguageData::reverseLanguage() const {
    return ms_eLangId == LANG_ARA || ms_eLangId == LANG_FAR || ms_eLangId == LANG_HEB;
}
