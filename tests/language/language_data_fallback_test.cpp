// LanguageData against a reduced resource set (English, a Danish file that lacks keys, nothing
// else): missing keys, missing language files and a missing index file.
#include "T3SetupCtrl/link/LanguageData.h"
#include "tests/language/LanguageFileChecker.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// The getters count from 0 while the keys count from 1, so key M24 is read at 23, M25 at 24 and
// T11 at 10.
const int kM24 = 23;
const int kM25 = 24;
const int kT11 = 10;

TEST(LanguageDataFallback, KeyMissingFromTheFileLeavesItsTextEmpty)
{
    LanguageData data;
    // English goes in first so that M25 holds a text. Without that, the empty M25 after the Danish
    // load could be a slot that was never filled, instead of proof that loading clears the
    // previous language.
    data.loadLanguageData(LANG_ENU + 1);
    ASSERT_EQ(data.getMessageBoxStr(kM25).toStdString(),
              "Auto Calibration Tuning failed. Proceeded as normal Auto Calibration.");

    data.loadLanguageData(LANG_DAN + 1);
    EXPECT_EQ(data.getLanguageId(), LANG_DAN);
    // M24 is present in the Danish file, which shows that its texts were read and that the empty
    // M25 is a gap in the file, not a failed load.
    EXPECT_EQ(data.getMessageBoxStr(kM24).toStdString(), "Orlim3 er optaget. Prøv igen senere.");
    EXPECT_TRUE(data.getMessageBoxStr(kM25).isEmpty());
    EXPECT_TRUE(data.getTrayIconStr(kT11).isEmpty());  // a whole section missing
}

TEST(LanguageDataFallback, MissingLanguageFileGivesEnglish)
{
    LanguageData data;
    // Japanese has no file in this set either, so -1, which leaves the choice to the locale, must
    // also end at English.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    for (const int number : {LANG_CHS + 1, LANG_HEB + 1, -1}) {
        SCOPED_TRACE(number);
        // Danish is loaded before each number, so English must come from the second load and
        // cannot be left over from the previous round.
        data.loadLanguageData(LANG_DAN + 1);
        data.loadLanguageData(number);
        EXPECT_EQ(data.getLanguageId(), LANG_ENU);
        EXPECT_FALSE(data.reverseLanguage());
        EXPECT_EQ(data.getMessageBoxStr(kM25).toStdString(),
                  "Auto Calibration Tuning failed. Proceeded as normal Auto Calibration.");
    }
    QLocale::setDefault(QLocale::c());
}

TEST(LanguageDataFallback, MissingIndexFileLeavesEveryNativeNameEmpty)
{
    LanguageData data;
    data.loadLanguageData(LANG_ENU + 1);
    for (int id = 0; id < LANG_COUNT; ++id)
        EXPECT_TRUE(data.getLanguageListStr(static_cast<_eLanguageID>(id)).isEmpty()) << id;
}

TEST(LanguageDataFallback, CheckerRejectsTheFileThatLacksKeys)
{
    QFile file(QStringLiteral(":/Language/l_DAN"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The layout is that of the full newer set, so the gaps that LanguageData tolerates above must
    // be reported here.
    const LanguageFileChecker::FileSet files = LanguageFileChecker::orlim3eFiles();
    const QString found = LanguageFileChecker::check(file.readAll(), files.languageLayout, files.quotedKeys);
    EXPECT_FALSE(found.isEmpty());
}

}  // namespace
