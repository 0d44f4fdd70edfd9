#pragma once

#include <QString>

// Language number; its order is the order of the main window's language list, and the
// settings file keeps id + 1. The older program offers the ids before LANG_HEB. Fixed underlying
// type: callers may pass any int, checked by the getters.
enum _eLanguageID : int {
    LANG_ARA = 0,
    LANG_BUL,
    LANG_CHS,
    LANG_CHT,
    LANG_CES,
    LANG_DAN,
    LANG_ENU,
    LANG_FAR,
    LANG_FIN,
    LANG_FRA,
    LANG_DEU,
    LANG_IND,
    LANG_ITA,
    LANG_JPN,
    LANG_KOR,
    LANG_LTU,
    LANG_NOR,
    LANG_PLK,
    LANG_PTB,
    LANG_ROM,
    LANG_RUS,
    LANG_ESN,
    LANG_SWE,
    LANG_HEB,
    LANG_COUNT
};

// The user-interface texts of the program's language set (LanguageSet.h), filled from the
// language resources ":/Language/l_<code>" and the native language names from ":/Language/l_Idx".
// The tables are class-wide: every holder of a LanguageData reads the same texts, and a reload
// changes them for all holders at once. GUI thread only (no locks); getters hand out independent
// copies. Ranges below are the newer program's; the older program's set is smaller (23 languages,
// no Hebrew; C1-C29, CW1-CW3, M1-M20), and outside it every getter returns an empty string.
class LanguageData {
public:
    LanguageData() = default;
    ~LanguageData() = default;

    // Chooses the language and refills every table. number is the saved language number
    // (id + 1, 1 to 24); any other value follows the system locale (the default QLocale).
    // Never fails visibly: a missing language resource falls back to English, a missing key
    // leaves its text empty, a missing index resource leaves every native name empty.
    void loadLanguageData(int number);

    // The current language; LANG_ENU before the first load.
    _eLanguageID getLanguageId() const;

    // Text of key T(index + 1), C(index + 1), CW(index + 1), M(index + 1); empty when index
    // is outside the table (0-10, 0-29, 0-4, 0-26) or the key was missing from the file.
    QString getTrayIconStr(int index) const;
    QString getConfigurationStr(int index) const;
    QString getCalibrationStr(int index) const;
    QString getMessageBoxStr(int index) const;
    // Native name of language id; empty outside 0-23.
    QString getLanguageListStr(_eLanguageID id) const;

    // True for the right-to-left languages: Arabic, Persian and Hebrew.
    bool reverseLanguage() const;

    // Sizes of the newer program's tables, the largest of the two sets: the class-wide capacity.
    static const int TRAY_ICON_COUNT = 11;
    static const int CONFIGURATION_COUNT = 30;
    static const int CALIBRATION_COUNT = 5;
    static const int MESSAGE_BOX_COUNT = 27;

private:
    static _eLanguageID ms_eLangId;
    static QString ms_strLanguageCode;
    static QString ms_strTrayIcon[TRAY_ICON_COUNT];
    static QString ms_strConfiguration[CONFIGURATION_COUNT];
    static QString ms_strCalibration[CALIBRATION_COUNT];
    static QString ms_strMessageBox[MESSAGE_BOX_COUNT];
    static QString ms_strLanguageList[LANG_COUNT];
};
