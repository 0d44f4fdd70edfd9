// LanguageData against Orlim3Setup's language set, linked in place of the newer one: 23
// languages without Hebrew, smaller tables, and the newer program's texts on every shown key.
#include "T3SetupCtrl/link/LanguageData.h"
#include "tests/language/ShownTexts.h"

#include <QLocale>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// Valid ids here are 0 to 22 and valid saved numbers 1 to 23. LANG_COUNT does not fit, because the
// enum also holds LANG_HEB, which this set lacks.
const int kOlderLanguageCount = 23;

// Every key the older program's windows and message boxes show, with its English text.
const ShownKey kShownKeys[] = {
    {"T2", &LanguageData::getTrayIconStr, 1, "Alignment View"},
    {"T5", &LanguageData::getTrayIconStr, 4, "Pen Mode"},
    {"T6", &LanguageData::getTrayIconStr, 5, "Finger Touch Mode"},
    {"T11", &LanguageData::getTrayIconStr, 10, "Close"},
    {"C1", &LanguageData::getConfigurationStr, 0, "Orlim3 Configuration"},
    {"C4", &LanguageData::getConfigurationStr, 3, "Option"},
    {"C15", &LanguageData::getConfigurationStr, 14, "Manual"},
    {"C16", &LanguageData::getConfigurationStr, 15, "Auto"},
    {"C19", &LanguageData::getConfigurationStr, 18, "Ceiling Mount Mode"},
    {"C20", &LanguageData::getConfigurationStr, 19, "Rear Screen Mode"},
    {"C22", &LanguageData::getConfigurationStr, 21, "Select Language"},
    {"C23", &LanguageData::getConfigurationStr, 22, "Current Language"},
    {"C24", &LanguageData::getConfigurationStr, 23, "Select"},
    {"C26", &LanguageData::getConfigurationStr, 25, "Alignment"},
    {"C27", &LanguageData::getConfigurationStr, 26, "Calibration"},
    {"C29", &LanguageData::getConfigurationStr, 28, "Resolution"},
    {"CW1", &LanguageData::getCalibrationStr, 0, "Calibration"},
    {"CW2", &LanguageData::getCalibrationStr, 1,
     "Click the center of calibration mark with Orlim3 pen until when next calibration mark appears."},
    {"M2", &LanguageData::getMessageBoxStr, 1, "Orlim3 is already run."},
    {"M9", &LanguageData::getMessageBoxStr, 8, "※ Click 'Alignment view' then Alignment view will be displayed."},
    {"M10", &LanguageData::getMessageBoxStr, 9, "※ Adjust Orlim3 to set the screen area inside alignment view."},
    {"M11", &LanguageData::getMessageBoxStr, 10, "Orlim3 provides two kinds of calibration methods."},
    {"M12", &LanguageData::getMessageBoxStr, 11,
     "※ Manual Calibration [User clicks the points appearing on the screen directly.]"},
    {"M13", &LanguageData::getMessageBoxStr, 12, "※ Auto Calibration [Calibration is proceeded automatically.]"},
    {"M14", &LanguageData::getMessageBoxStr, 13, "Calibration failed. Please try again."},
};

const char* const kCalibrationFailed = "Calibration failed. Please try again.";  // M14 in English
// Position of M14 in the message box table, counted from 0.
const int kM14 = 13;

// Hebrew has no row here: only Arabic and Persian run right to left.
bool isRightToLeft(_eLanguageID id)
{
    // States the expected direction independently of LanguageData. Hebrew would give false here,
    // which is right for this set: a Hebrew system ends at English, read left to right.
    return id == LANG_ARA || id == LANG_FAR;
}

// Each test gets its own fixture object and so a fresh LanguageData. Within one test the object is
// reused from case to case, which also checks that a load replaces everything the previous one
// set.
class OlderLanguageDataTest : public ::testing::Test {
protected:
    // The default locale belongs to the whole process. It is put back even after a failed
    // assertion, so a German or Hebrew default cannot steer the fallback in a later test.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    LanguageData data;
};

TEST_F(OlderLanguageDataTest, SavedNumberChoosesItsLanguage)
{
    // No in-range number below expects German, so a German result can come from nothing but the
    // locale fallback.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        // A saved number is the language id plus 1: LANG_ENU is 6 and is saved as 7, LANG_SWE is
        // 22 and is saved as 23.
        int number;
        _eLanguageID expected;
    } cases[] = {{23, LANG_SWE},
                 {1, LANG_ARA},
                 {8, LANG_FAR},
                 {7, LANG_ENU},
                 {4, LANG_CHT},
                 // Outside 1..23 the system locale decides; 24 was Hebrew in the newer program.
                 {24, LANG_DEU},
                 {0, LANG_DEU},
                 {-1, LANG_DEU}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        data.loadLanguageData(c.number);
        EXPECT_EQ(data.getLanguageId(), c.expected);
        // The order of the cases matters for this check: Persian (8) turns the direction to right
        // to left, and English (7) straight after it must turn it back.
        EXPECT_EQ(data.reverseLanguage(), isRightToLeft(c.expected));
    }
}

TEST_F(OlderLanguageDataTest, SystemLocaleChoosesTheLanguage)
{
    const struct {
        const char* locale;
        int number;  // the saved number, outside 1..23 so that the locale decides
        _eLanguageID expected;
    } cases[] = {
        // No Hebrew row: English, left to right, with the English texts.
        {"he_IL", -1, LANG_ENU}, {"he_IL", 24, LANG_ENU}, {"sv_SE", -1, LANG_SWE}, {"ar_EG", -1, LANG_ARA},
        {"fa_IR", -1, LANG_FAR}, {"zh_TW", -1, LANG_CHT}, {"zh_HK", -1, LANG_CHT}, {"zh_CN", -1, LANG_CHS},
        {"pt_BR", -1, LANG_PTB}, {"nl_NL", -1, LANG_ENU},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.number);
        // The default has to be set before the load, which picks the language from it when the
        // saved number is out of range.
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        data.loadLanguageData(LANG_FAR + 1);  // a right-to-left language with other texts before
        data.loadLanguageData(c.number);
        EXPECT_EQ(data.getLanguageId(), c.expected);
        EXPECT_EQ(data.reverseLanguage(), isRightToLeft(c.expected));
        if (c.expected == LANG_ENU) {
            // For he_IL with 24, Persian is loaded first, then 24 is out of range and the locale
            // finds no Hebrew row. The id alone could say English while Persian texts remained, so
            // a text is compared too.
            EXPECT_EQ(data.getMessageBoxStr(kM14).toStdString(), kCalibrationFailed);
        }
    }
}

TEST_F(OlderLanguageDataTest, GettersReturnEmptyOutsideTheirRange)
{
    data.loadLanguageData(LANG_ENU + 1);
    const struct {
        Getter getter;
        // Number of entries in the table, so the valid positions run from 0 to count - 1. The
        // configuration table has 29 here and 30 in the newer program, which adds C30.
        int count;
    } tables[] = {{&LanguageData::getTrayIconStr, 11},
                  {&LanguageData::getConfigurationStr, 29},
                  {&LanguageData::getCalibrationStr, 3},
                  {&LanguageData::getMessageBoxStr, 20}};
    for (const auto& table : tables) {
        SCOPED_TRACE(table.count);
        // Both ends of the range must hold a text and the positions just outside must give an
        // empty string. For the configuration table that means 0 and 28 (C29) are filled, while 29
        // and -1 are empty.
        EXPECT_FALSE((data.*table.getter)(0).isEmpty());
        EXPECT_FALSE((data.*table.getter)(table.count - 1).isEmpty());
        EXPECT_TRUE((data.*table.getter)(table.count).isEmpty());
        EXPECT_TRUE((data.*table.getter)(-1).isEmpty());
    }
    EXPECT_FALSE(data.getLanguageListStr(LANG_ARA).isEmpty());
    EXPECT_FALSE(data.getLanguageListStr(LANG_SWE).isEmpty());
    // Hebrew's id, 23, comes directly after Swedish, the last language of this set, so this is the
    // upper bound of the name list. The cast of -1 below tests the lower bound.
    EXPECT_TRUE(data.getLanguageListStr(LANG_HEB).isEmpty());
    EXPECT_TRUE(data.getLanguageListStr(static_cast<_eLanguageID>(-1)).isEmpty());
}

TEST_F(OlderLanguageDataTest, EnglishShowsExactlyItsTexts)
{
    // LANG_ENU is an id, and the load expects a saved number, hence the + 1. Passing the id itself
    // would load Danish, whose saved number is 6.
    data.loadLanguageData(LANG_ENU + 1);
    for (const ShownKey& shown : kShownKeys)
        EXPECT_EQ(shownText(data, shown).toStdString(), shown.english) << shown.key;
}

TEST_F(OlderLanguageDataTest, EveryLanguageFillsEveryShownKey)
{
    for (int id = 0; id < kOlderLanguageCount; ++id) {
        SCOPED_TRACE(id);
        data.loadLanguageData(id + 1);
        // Stops the test if the load fell back to another language. The checks below would
        // otherwise run on the wrong texts, and many would still pass because English fills every
        // shown key.
        ASSERT_EQ(data.getLanguageId(), id);
        for (const ShownKey& shown : kShownKeys) {
            const QString text = shownText(data, shown);
            expectTranslationKeepsMarks(text, shown);
            // The mode names stay English in every file, as in the newer files but Hebrew.
            if (QLatin1String(shown.key) == "T5" || QLatin1String(shown.key) == "T6") {
                EXPECT_EQ(text.toStdString(), shown.english);
            }
        }
        // The native names are compared again after every load, since the language list must read
        // the same whichever language is active.
        for (int name = 0; name < kOlderLanguageCount; ++name)
            EXPECT_EQ(data.getLanguageListStr(static_cast<_eLanguageID>(name)).toStdString(), kNativeNames[name]);
    }
}

// The section of the newer files that holds a shown key.
QString sectionOf(const QString& key)
{
    // This test must come before the one for C: CW2 also starts with C and would otherwise be
    // looked up under CONFIGURATION, where it does not exist.
    if (key.startsWith(QLatin1String("CW")))
        return QStringLiteral("CALIBRATION WINDOW");
    if (key.startsWith(u'C'))
        return QStringLiteral("CONFIGURATION");
    if (key.startsWith(u'T'))
        return QStringLiteral("TRAY ICON MENU");
    // Everything else is taken as a message box key. In the table above the keys left at this
    // point all start with M; a key with a new prefix would need its own branch.
    return QStringLiteral("MESSAGEBOX");
}

// Both programs show the same words: each shown key carries the text of the newer program's file
// of that language (read from the sources, since one binary links one set).
TEST_F(OlderLanguageDataTest, ShownKeysCarryTheNewerProgramsTexts)
{
    // The order must follow the language ids, because the index serves as both: id 6 loads saved
    // number 7 and opens l_ENU. A swapped pair would compare one language with the file of
    // another.
    const char* const codes[kOlderLanguageCount] = {"ARA", "BUL", "CHS", "CHT", "CES", "DAN", "ENU", "FAR",
                                                    "FIN", "FRA", "DEU", "IND", "ITA", "JPN", "KOR", "LTU",
                                                    "NOR", "PLK", "PTB", "ROM", "RUS", "ESN", "SWE"};
    for (int id = 0; id < kOlderLanguageCount; ++id) {
        SCOPED_TRACE(codes[id]);
        data.loadLanguageData(id + 1);
        QSettings newer(QStringLiteral(NEWER_LANGUAGE_DIR "/l_") + QLatin1String(codes[id]), QSettings::IniFormat);
        // QSettings reports NoError for a file that does not exist as well, so this catches
        // unreadable or malformed files. A missing file shows up at the empty text check below.
        ASSERT_EQ(newer.status(), QSettings::NoError);
        for (const ShownKey& shown : kShownKeys) {
            const QString key = QLatin1String(shown.key);
            // QSettings addresses an entry as section/key, for example "CALIBRATION WINDOW/CW2". A
            // missing entry gives an empty string, and so does a text with an unquoted comma,
            // which Qt reads as a list of several items.
            const QString newerText = newer.value(sectionOf(key) + u'/' + key).toString();
            // An empty text must stop the test here, because two empty strings would compare as
            // equal below and hide a key that neither side has.
            ASSERT_FALSE(newerText.isEmpty()) << shown.key;
            EXPECT_EQ(shownText(data, shown).toStdString(), newerText.toStdString()) << shown.key;
        }
    }
}

}  // namespace
