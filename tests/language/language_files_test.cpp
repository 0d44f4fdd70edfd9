// Every compiled-in language resource follows the file syntax, Qt's INI reader gives exactly the
// texts the file bytes hold, and the checker catches each kind of malformed file.
#include "tests/language/LanguageFileChecker.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <functional>

namespace {

const char* const kCodes[] = {"ARA", "BUL", "CHS", "CHT", "CES", "DAN", "ENU", "FAR",
                              "FIN", "FRA", "DEU", "IND", "ITA", "JPN", "KOR", "LTU",
                              "NOR", "PLK", "PTB", "ROM", "RUS", "ESN", "SWE", "HEB"};

QByteArray readResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ResourceFile {
    QString path;
    QList<LanguageFileChecker::Section> layout;
    QSet<QString> quotedKeys;
};

QList<ResourceFile> allResourceFiles() {
    QList<ResourceFile> files;
    for (const char* code : kCodes)
        files.append({QStringLiteral(":/Language/l_") + QLatin1String(code),
                      LanguageFileChecker::languageFileLayout(), LanguageFileChecker::quotedLanguageKeys()});
    files.append({QStringLiteral(":/Language/l_Idx"), LanguageFileChecker::indexFileLayout(), {}});
    return files;
}

TEST(LanguageFiles, EveryResourceFollowsTheSyntaxAndQtReadsExactlyItsTexts) {
    for (const ResourceFile& file : allResourceFiles()) {
        SCOPED_TRACE(file.path.toStdString());
        const QByteArray bytes = readResource(file.path);
        ASSERT_FALSE(bytes.isEmpty());
        QList<LanguageFileChecker::ParsedSection> parsed;
        ASSERT_EQ(LanguageFileChecker::check(bytes, file.layout, file.quotedKeys, &parsed).toStdString(), "");

        QSettings ini(file.path, QSettings::IniFormat);
        ASSERT_EQ(ini.status(), QSettings::NoError);
        QStringList sectionNames;
        for (const LanguageFileChecker::ParsedSection& section : parsed) {
            sectionNames << section.name;
            ini.beginGroup(section.name);
            EXPECT_EQ(ini.childKeys().size(), section.entries.size()) << section.name.toStdString();
            for (const LanguageFileChecker::Entry& entry : section.entries) {
                const QVariant value = ini.value(entry.key);
                // A string, not a list: an unquoted comma would have split it.
                EXPECT_EQ(value.typeId(), QMetaType::QString) << entry.key.toStdString();
                EXPECT_EQ(value.toString().toStdString(), entry.text.toStdString())
                    << entry.key.toStdString();
            }
            ini.endGroup();
        }
        QStringList groups = ini.childGroups();
        groups.sort();
        sectionNames.sort();
        EXPECT_EQ(groups, sectionNames);
    }
}

// Each case breaks one rule of the English file; the checker must name the fault.
struct Mutation {
    const char* name;
    std::function<void(QByteArray&)> apply;
    const char* expectedFault;
};

void replaceOnce(QByteArray& bytes, const QByteArray& from, const QByteArray& to) {
    const qsizetype at = bytes.indexOf(from);
    ASSERT_GE(at, 0) << from.toStdString();
    bytes.replace(at, from.size(), to);
}

TEST(LanguageFiles, CheckerRejectsEachKindOfMalformedFile) {
    const QByteArray english = readResource(QStringLiteral(":/Language/l_ENU"));
    ASSERT_FALSE(english.isEmpty());
    const Mutation mutations[] = {
        {"no byte-order mark", [](QByteArray& b) { b.remove(0, 3); }, "byte-order mark"},
        {"LF line ends", [](QByteArray& b) { b.replace("\r\n", "\n"); }, "CR LF"},
        {"one bare LF", [](QByteArray& b) { replaceOnce(b, "T3\t", "\nT3\t"); }, "CR LF"},
        {"no empty line after the mark", [](QByteArray& b) { b.remove(3, 2); }, "empty line"},
        {"section line without its tabs",
         [](QByteArray& b) { replaceOnce(b, "[MESSAGEBOX]\t\t", "[MESSAGEBOX]"); }, "section line"},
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
             const qsizetype at = b.indexOf("\r\nM25\t");
             b.remove(at, b.indexOf("\r\n", at + 2) - at);
         },
         "M25"},
        {"keys out of order", [](QByteArray& b) { replaceOnce(b, "M1\t=", "M2\t="); }, "M1"},
        {"wrong section", [](QByteArray& b) { replaceOnce(b, "[AutoUpdate]", "[Auto Update]"); },
         "[AutoUpdate]"},
        {"section dropped", [](QByteArray& b) { b.truncate(b.indexOf("\r\n\r\n[ConnectionCheck]") + 2); },
         "[ConnectionCheck]"},
    };
    for (const Mutation& mutation : mutations) {
        SCOPED_TRACE(mutation.name);
        QByteArray bytes = english;
        mutation.apply(bytes);
        const QString found = LanguageFileChecker::check(bytes, LanguageFileChecker::languageFileLayout(),
                                                         LanguageFileChecker::quotedLanguageKeys());
        EXPECT_TRUE(found.contains(QLatin1String(mutation.expectedFault))) << found.toStdString();
    }
}

} // namespace
