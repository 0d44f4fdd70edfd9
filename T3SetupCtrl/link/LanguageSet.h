#pragma once

#include "T3SetupCtrl/link/LanguageData.h"

#include <QLocale>

// One language: the file that holds its texts and the system language that selects it.
struct LanguageRow {
    const char* code;          // names the resource ":/Language/l_<code>"
    QLocale::Language system;  // the system language that selects this row
    bool rightToLeft;          // its texts run right to left
};

// Every language of either program, one row per _eLanguageID in id order. Rows name the
// languages by enumerator: Qt 6 numbers QLocale::Language differently from Qt 5 (Arabic 14, not
// 8). Both Chinese rows carry Chinese: the locale's BCP 47 name decides between them.
inline constexpr LanguageRow kLanguageRows[LANG_COUNT] = {
    {"ARA", QLocale::Arabic, true},      {"BUL", QLocale::Bulgarian, false},       {"CHS", QLocale::Chinese, false},
    {"CHT", QLocale::Chinese, false},    {"CES", QLocale::Czech, false},           {"DAN", QLocale::Danish, false},
    {"ENU", QLocale::English, false},    {"FAR", QLocale::Persian, true},          {"FIN", QLocale::Finnish, false},
    {"FRA", QLocale::French, false},     {"DEU", QLocale::German, false},          {"IND", QLocale::Indonesian, false},
    {"ITA", QLocale::Italian, false},    {"JPN", QLocale::Japanese, false},        {"KOR", QLocale::Korean, false},
    {"LTU", QLocale::Lithuanian, false}, {"NOR", QLocale::NorwegianBokmal, false}, {"PLK", QLocale::Polish, false},
    {"PTB", QLocale::Portuguese, false}, {"ROM", QLocale::Romanian, false},        {"RUS", QLocale::Russian, false},
    {"ESN", QLocale::Spanish, false},    {"SWE", QLocale::Swedish, false},         {"HEB", QLocale::Hebrew, true},
};

// The languages a program offers, the first languageCount rows of kLanguageRows, and how many
// keys of each section its files hold.
struct LanguageSet {
    int languageCount;       // also the number of native names, L1 to L<languageCount>
    int trayIconCount;       // T1 ...
    int configurationCount;  // C1 ...
    int calibrationCount;    // CW1 ...
    int messageBoxCount;     // M1 ...
};

// True when the set keeps English (the fallback) and fits the class-wide tables of LanguageData;
// each set asserts it.
constexpr bool fitsLanguageData(const LanguageSet& set)
{
    return set.languageCount > LANG_ENU && set.languageCount <= LANG_COUNT
           && set.trayIconCount <= LanguageData::TRAY_ICON_COUNT
           && set.configurationCount <= LanguageData::CONFIGURATION_COUNT
           && set.calibrationCount <= LanguageData::CALIBRATION_COUNT
           && set.messageBoxCount <= LanguageData::MESSAGE_BOX_COUNT;
}

// The language set of this program, which LanguageData loads. The common library carries the
// newer program's set (Orlim3eLanguageSet.cpp, alone in its object file); the older program links
// its own definition together with its language files, and the linker then takes that one and
// leaves the library's. A program links one set: both carry the same resource names.
const LanguageSet& programLanguageSet();
