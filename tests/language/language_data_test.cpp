// LanguageData against Orlim3eSetup's language set: choice by saved number and by
// system locale, getter ranges, and the texts every language file must give.
#include "T3SetupCtrl/link/LanguageData.h"
#include "tests/language/ShownTexts.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Every key a window or a message box shows, with its English text.
const ShownKey kShownKeys[] = {
    {"T2", &LanguageData::getTrayIconStr, 1, "Alignment View"},
    {"T5", &LanguageData::getTrayIconStr, 4, "Pen Mode"},
    {"T6", &LanguageData::getTrayIconStr, 5, "Finger Touch Mode"},
    {"T11", &LanguageData::getTrayIconStr, 10, "Close"},
    {"C1", &LanguageData::getConfigurationStr, 0, "Orlim3 Configuration"},
    {"C4", &LanguageData::getConfigurationStr, 3, "Option"},
    {"C15", &LanguageData::getConfigurationStr, 14, "Manual"},
    {"C16", &LanguageData::getConfigurationStr, 15, "Auto"},
    {"C18", &LanguageData::getConfigurationStr, 17, "Ultra Short Throw"},
    {"C19", &LanguageData::getConfigurationStr, 18, "Ceiling Mount Mode"},
    {"C20", &LanguageData::getConfigurationStr, 19, "Rear Screen Mode"},
    {"C22", &LanguageData::getConfigurationStr, 21, "Select Language"},
    {"C23", &LanguageData::getConfigurationStr, 22, "Current Language"},
    {"C24", &LanguageData::getConfigurationStr, 23, "Select"},
    {"C25", &LanguageData::getConfigurationStr, 24, "Model Selection"},
    {"C26", &LanguageData::getConfigurationStr, 25, "Alignment"},
    {"C27", &LanguageData::getConfigurationStr, 26, "Calibration"},
    {"C30", &LanguageData::getConfigurationStr, 29, "Tuning"},
    {"CW1", &LanguageData::getCalibrationStr, 0, "Calibration"},
    {"CW2", &LanguageData::getCalibrationStr, 1,
     "Click the center of calibration mark with Orlim3 pen until when next calibration mark appears."},
    {"CW4", &LanguageData::getCalibrationStr, 3, "Press 'Delete' or 'BackSpace' key to go back to previous mark."},
    {"M2", &LanguageData::getMessageBoxStr, 1, "Orlim3 is already run."},
    {"M9", &LanguageData::getMessageBoxStr, 8, "※ Click 'Alignment view' then Alignment view will be displayed."},
    {"M10", &LanguageData::getMessageBoxStr, 9, "※ Adjust Orlim3 to set the screen area inside alignment view."},
    {"M11", &LanguageData::getMessageBoxStr, 10, "Orlim3 provides two kinds of calibration methods."},
    {"M12", &LanguageData::getMessageBoxStr, 11,
     "※ Manual Calibration [User clicks the points appearing on the screen directly.]"},
    {"M13", &LanguageData::getMessageBoxStr, 12, "※ Auto Calibration [Calibration is proceeded automatically.]"},
    {"M14", &LanguageData::getMessageBoxStr, 13, "Calibration failed. Please try again."},
    {"M21", &LanguageData::getMessageBoxStr, 20,
     "  ✓ Auto Calibration Tuning [to improve the accuracy of Auto Calibration]"},
    {"M25", &LanguageData::getMessageBoxStr, 24,
     "Auto Calibration Tuning failed. Proceeded as normal Auto Calibration."},
};

// Expected direction, stated apart from LanguageData so that the tests do not check the class
// against itself. Hebrew counts here because this set has a Hebrew file.
bool isRightToLeft(_eLanguageID id)
{
    return id == LANG_ARA || id == LANG_FAR || id == LANG_HEB;
}

// Each test gets a fresh LanguageData, but the cases inside one test share it. A text or direction
// that survives from the previous load therefore shows up as a failure.
class LanguageDataTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too. The default locale is shared by the whole process, and
    // later tests must not inherit it.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    LanguageData data;
};

TEST_F(LanguageDataTest, SavedNumberChoosesItsLanguage)
{
    // German is not expected for any in-range number below, so it identifies the results that came
    // from the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        // The saved number is the language id plus 1, which leaves 0 free to mean no valid choice.
        // 24 is the last valid number and 25 the first one outside.
        int number;
        _eLanguageID expected;
    } cases[] = {{7, LANG_ENU},
                 {24, LANG_HEB},
                 {1, LANG_ARA},
                 {3, LANG_CHS},
                 {4, LANG_CHT},
                 // Outside 1..24 the system locale decides.
                 {25, LANG_DEU},
                 {0, LANG_DEU},
                 {-1, LANG_DEU}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        data.loadLanguageData(c.number);
        EXPECT_EQ(data.getLanguageId(), c.expected);
        // Arabic (1) is followed by Simplified Chinese (3), so the direction must also be switched
        // back, not just switched on.
        EXPECT_EQ(data.reverseLanguage(), isRightToLeft(c.expected));
    }
}

TEST_F(LanguageDataTest, SystemLocaleChoosesTheLanguage)
{
    // For Chinese the territory decides, not the script: zh_HK gives Traditional, while zh_Hant_MO
    // gives Simplified although its name asks for the traditional script. The Portuguese and
    // Spanish rows show the opposite, with several territories sharing one file.
    const struct {
        const char* locale;
        _eLanguageID expected;
    } cases[] = {
        {"zh_TW", LANG_CHT},      {"zh_HK", LANG_CHT}, {"zh_CN", LANG_CHS}, {"zh_SG", LANG_CHS},
        {"zh_Hant_MO", LANG_CHS},                       // only Taiwan and Hong Kong read Traditional Chinese
        {"nl_NL", LANG_ENU},      {"nn_NO", LANG_ENU},  // no row for Dutch or Nynorsk
        {"nb_NO", LANG_NOR},      {"pt_BR", LANG_PTB}, {"pt_PT", LANG_PTB}, {"pt_AO", LANG_PTB},
        {"es_ES", LANG_ESN},      {"es_MX", LANG_ESN}, {"es_AR", LANG_ESN}, {"he_IL", LANG_HEB},
        {"ar_EG", LANG_ARA},      {"fa_IR", LANG_FAR}, {"en_GB", LANG_ENU}, {"ko_KR", LANG_KOR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        // -1 lies outside 1..24, so the choice passes to the default locale set just before. An
        // in-range number here would make the locale irrelevant and the test meaningless.
        data.loadLanguageData(-1);
        EXPECT_EQ(data.getLanguageId(), c.expected);
        // The list moves from es_AR to he_IL and from fa_IR to en_GB, so the shared object has to
        // change direction both ways.
        EXPECT_EQ(data.reverseLanguage(), isRightToLeft(c.expected));
    }
}

TEST_F(LanguageDataTest, GettersReturnEmptyOutsideTheirRange)
{
    data.loadLanguageData(LANG_ENU + 1);
    const struct {
        Getter getter;
        // Number of entries, one more than the last valid position. A key added to the end of a
        // table changes its count here.
        int count;
    } tables[] = {{&LanguageData::getTrayIconStr, 11},
                  {&LanguageData::getConfigurationStr, 30},
                  {&LanguageData::getCalibrationStr, 5},
                  {&LanguageData::getMessageBoxStr, 27}};
    for (const auto& table : tables) {
        SCOPED_TRACE(table.count);
        EXPECT_FALSE((data.*table.getter)(0).isEmpty());
        // The last entry must be filled, which fails if the table is cut short. For the
        // configuration table this is position 29, key C30.
        EXPECT_FALSE((data.*table.getter)(table.count - 1).isEmpty());
        EXPECT_TRUE((data.*table.getter)(table.count).isEmpty());
        EXPECT_TRUE((data.*table.getter)(-1).isEmpty());
        // A position far past the end must be refused like the one directly after it, so a check
        // for equality with the count would not be enough.
        EXPECT_TRUE((data.*table.getter)(1000000).isEmpty());
    }
    EXPECT_FALSE(data.getLanguageListStr(LANG_ARA).isEmpty());
    EXPECT_FALSE(data.getLanguageListStr(LANG_HEB).isEmpty());
    // LANG_COUNT is the first id after the last language, and the cast of -1 below is the one
    // before the first. Neither names a language, so both must give an empty name.
    EXPECT_TRUE(data.getLanguageListStr(LANG_COUNT).isEmpty());
    EXPECT_TRUE(data.getLanguageListStr(static_cast<_eLanguageID>(-1)).isEmpty());
}

TEST_F(LanguageDataTest, EnglishShowsExactlyItsTexts)
{
    data.loadLanguageData(LANG_ENU + 1);
    for (const ShownKey& shown : kShownKeys)
        EXPECT_EQ(shownText(data, shown).toStdString(), shown.english) << shown.key;
}

TEST_F(LanguageDataTest, EveryLanguageFillsEveryShownKey)
{
    for (int id = 0; id < LANG_COUNT; ++id) {
        SCOPED_TRACE(id);
        data.loadLanguageData(id + 1);
        // A load that fell back would leave another language's texts in place, so the test stops
        // before checking them under the wrong id.
        ASSERT_EQ(data.getLanguageId(), id);
        for (const ShownKey& shown : kShownKeys) {
            const QString text = shownText(data, shown);
            expectTranslationKeepsMarks(text, shown);
            // The mode names stay English except in Hebrew; tuning texts except in Korean and Hebrew.
            const QString key = QLatin1String(shown.key);
            const bool modeName = key == "T5" || key == "T6";
            const bool tuningText = key == "C30" || key == "M21" || key == "M25";
            // For Korean, T5 must stay English but C30 must be translated: modeName gives true in
            // the first case, and in the second tuningText is set but the Korean id rules it out.
            // For Danish both stay English, for Hebrew neither does.
            const bool keptEnglish = (modeName && id != LANG_HEB) || (tuningText && id != LANG_KOR && id != LANG_HEB);
            if (modeName || tuningText) {
                // The comparison works both ways: a translation where English is expected fails,
                // and so does English where a translation is expected. Other keys are left out, as
                // a translated word may happen to be spelled as in English.
                EXPECT_EQ(text.toStdString() == shown.english, keptEnglish) << shown.key;
            }
        }
        // The list of native names does not depend on the active language, so the whole list is
        // compared after each load.
        for (int name = 0; name < LANG_COUNT; ++name)
            EXPECT_EQ(data.getLanguageListStr(static_cast<_eLanguageID>(name)).toStdString(), kNativeNames[name]);
    }
}

}  // namespace
