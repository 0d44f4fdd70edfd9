#pragma once

// What the loader tests of both language sets share: how a shown key is named and read, the
// native language names, and what every translation of a shown text keeps.
#include "T3SetupCtrl/link/LanguageData.h"

#include <gtest/gtest.h>

using Getter = QString (LanguageData::*)(int) const;

// A key that a window or a message box shows, with its English text.
struct ShownKey {
    const char* key;
    Getter getter;
    int index;
    const char* english;
};

inline QString shownText(const LanguageData& data, const ShownKey& shown)
{
    return (data.*shown.getter)(shown.index);
}

// As the language list shows them: "Pусский" begins with the Latin P, the Hebrew name carries vowel points.
inline const char* const kNativeNames[LANG_COUNT] = {
    "العربية", "Български", "简体中文",  "繁體中文",  "Čeština",  "Dansk",   "English", "فارسی",
    "Suomi",   "Français",  "Deutsch",   "Indonesia", "Italiano", "日本語",  "한국어",  "Lietuvos",
    "Norsk",   "Polski",    "Português", "Română",    "Pусский",  "Español", "Svenska", "עִבְרִית",
};

// A translation is never empty and keeps the product name and the line marks of the English text.
inline void expectTranslationKeepsMarks(const QString& text, const ShownKey& shown)
{
    const QString english = QString::fromUtf8(shown.english);
    EXPECT_FALSE(text.isEmpty()) << shown.key;
    if (english.contains(QLatin1String("Orlim3"))) {
        EXPECT_TRUE(text.contains(QLatin1String("Orlim3"))) << shown.key;
    }
    for (const QString& mark : {QStringLiteral("※ "), QStringLiteral("  ✓ ")}) {
        if (english.startsWith(mark)) {
            EXPECT_TRUE(text.startsWith(mark)) << shown.key;
        }
    }
}
