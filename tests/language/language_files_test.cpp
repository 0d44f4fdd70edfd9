// Orlim3eSetup's language resources: every one follows the file syntax, Qt's INI reader gives exactly the
// texts the file bytes hold, and the checker catches each kind of malformed file.
#include "tests/language/CompiledLanguageFiles.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A resource that cannot be opened and one that is empty both give an empty array, so the caller
// has to check for that before using the bytes.
QByteArray readResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LanguageFiles, EveryResourceFollowsTheSyntaxAndQtReadsExactlyItsTexts)
{
    // Comparing the joined faults with an empty string, instead of testing for emptiness, makes a
    // failure print every fault, one per line.
    EXPECT_EQ(CompiledLanguageFiles::faults(LanguageFileChecker::orlim3eFiles()).join(u'\n').toStdString(), "");
}

// Each case breaks one rule of the English file; the checker must name the fault.
struct Mutation {
    const char* name;
    // Changes the bytes in place. It is handed a copy of the English file, so it may damage it
    // freely.
    std::function<void(QByteArray&)> apply;
    // A part of the checker's message, not the whole of it.
    const char* expectedFault;
};

// Replaces the first match and leaves later ones alone, so that a case breaks one place. It
// returns void because ASSERT_GE needs that.
void replaceOnce(QByteArray& bytes, const QByteArray& from, const QByteArray& to)
{
    const qsizetype at = bytes.indexOf(from);
    // A text that is not found gives -1 and must not reach replace. The assertion leaves this
    // function but not the calling test, which goes on with unchanged bytes.
    ASSERT_GE(at, 0) << from.toStdString();
    bytes.replace(at, from.size(), to);
}

TEST(LanguageFiles, CheckerRejectsEachKindOfMalformedFile)
{
    const LanguageFileChecker::FileSet files = LanguageFileChecker::orlim3eFiles();
    const QByteArray english = readResource(QStringLiteral(":/Language/l_ENU"));
    // Without the English bytes every mutation would work on nothing, so the test ends here.
    ASSERT_FALSE(english.isEmpty());
    const Mutation mutations[] = {
        {"no byte-order mark", [](QByteArray& b) { b.remove(0, 3); }, "byte-order mark"},
        {"LF line ends", [](QByteArray& b) { b.replace("\r\n", "\n"); }, "CR LF"},
        {"one bare LF", [](QByteArray& b) { replaceOnce(b, "T3\t", "\nT3\t"); }, "CR LF"},
        {"no empty line after the mark", [](QByteArray& b) { b.remove(3, 2); }, "empty line"},
        {"section line without its tabs", [](QByteArray& b) { replaceOnce(b, "[MESSAGEBOX]\t\t", "[MESSAGEBOX]"); },
         "section line"},
        {"blanks instead of tabs", [](QByteArray& b) { replaceOnce(b, "M14\t=\t", "M14 = "); }, "entry line"},
        {"unquoted comma",
         [](QByteArray& b) { replaceOnce(b, "Calibration failed. Please", "Calibration failed, please"); },
         "comma is not quoted"},
        {"M21 unquoted", [](QByteArray& b) { replaceOnce(b, "\"  \xE2\x9C\x93", "  \xE2\x9C\x93"); }, "M21"},
        {"stray quote", [](QByteArray& b) { replaceOnce(b, "\tClose\r\n", "\tClose\"\r\n"); }, "quote"},
        {"semicolon", [](QByteArray& b) { replaceOnce(b, "\tClose\r\n", "\tClose; now\r\n"); }, "';'"},
        {"backslash", [](QByteArray& b) { replaceOnce(b, "\tClose\r\n", "\tClo\\se\r\n"); }, "'\\'"},
        {"empty text", [](QByteArray& b) { replaceOnce(b, "\tClose\r\n", "\t\r\n"); }, "empty text"},
        {"invalid UTF-8", [](QByteArray& b) { replaceOnce(b, "\tClose", "\tCl\xC3\x28se"); }, "UTF-8"},
        {"missing M25",
         [](QByteArray& b) {
             // The match starts at the line end before M25. Searching from at + 2 skips that CR LF
             // and finds the one that closes the M25 line. Removing from the first up to the
             // second takes out exactly one line and keeps the CR LF that follows it.
             const qsizetype at = b.indexOf("\r\nM25\t");
             b.remove(at, b.indexOf("\r\n", at + 2) - at);
         },
         "M25"},
        {"keys out of order", [](QByteArray& b) { replaceOnce(b, "M1\t=", "M2\t="); }, "M1"},
        {"wrong section", [](QByteArray& b) { replaceOnce(b, "[AutoUpdate]", "[Auto Update]"); }, "[AutoUpdate]"},
        {"section dropped", [](QByteArray& b) { b.truncate(b.indexOf("\r\n\r\n[ConnectionCheck]") + 2); },
         "[ConnectionCheck]"},
    };
    for (const Mutation& mutation : mutations) {
        SCOPED_TRACE(mutation.name);
        // A new copy for each case keeps the mutations from piling up. QByteArray shares its data
        // until it is written to, so the change does not reach the English original.
        QByteArray bytes = english;
        mutation.apply(bytes);
        const QString found = LanguageFileChecker::check(bytes, files.languageLayout, files.quotedKeys);
        // The test looks for the expected words within the result, because one broken place may
        // lead to further faults in the same report.
        EXPECT_TRUE(found.contains(QLatin1String(mutation.expectedFault))) << found.toStdString();
    }
}

}  // namespace
