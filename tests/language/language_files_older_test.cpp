// Orlim3Setup's language resources: every one follows the file syntax of the newer program's
// files with the older layout, and Qt's INI reader gives exactly the texts the file bytes hold.
#include "tests/language/CompiledLanguageFiles.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(OlderLanguageFiles, EveryResourceFollowsTheSyntaxAndQtReadsExactlyItsTexts)
{
    EXPECT_EQ(CompiledLanguageFiles::faults(LanguageFileChecker::orlim3Files()).join(u'\n').toStdString(), "");
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/Language/l_HEB")));
}

// The older layout is its own: a key of the newer files, or one missing from the older, is a fault.
TEST(OlderLanguageFiles, CheckerHoldsTheOlderLayout)
{
    QFile file(QStringLiteral(":/Language/l_ENU"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray english = file.readAll();
    const struct {
        const char* from;
        const char* to;
        const char* expectedFault;
    } cases[] = {
        {"C29\t=\tResolution\r\n", "C29\t=\tResolution\r\nC30\t=\tTuning\r\n", "extra key C30"},
        {"CW3\t=\tPress 'Esc' key to cancel calibration.\r\n",
         "CW3\t=\tPress 'Esc' key to cancel calibration.\r\nCW4\t=\t\"Press 'Delete' key.\"\r\n", "extra key CW4"},
        {"2107\t=\tLater\r\n", "", "missing key 2107"},
    };
    const LanguageFileChecker::FileSet files = LanguageFileChecker::orlim3Files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedFault);
        QByteArray bytes = english;
        ASSERT_TRUE(bytes.contains(c.from));
        bytes.replace(c.from, c.to);
        const QString found = LanguageFileChecker::check(bytes, files.languageLayout, files.quotedKeys);
        EXPECT_TRUE(found.contains(QLatin1String(c.expectedFault))) << found.toStdString();
    }
}

}  // namespace
