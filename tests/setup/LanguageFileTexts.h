#pragma once

// What the setup program's tests compare shown texts with: the texts of a compiled-in language
// resource, read from its bytes without Qt's INI reader.

#include "tests/language/LanguageFileChecker.h"
#include "tests/setup/QStringPrinting.h"

#include <QFile>
#include <QHash>
#include <QString>

#include <gtest/gtest.h>

namespace setuptest {

// Every key of the resource at path with its text; fails the calling test when the resource is
// missing or breaks the file syntax.
inline QHash<QString, QString> resourceTexts(const QString& path, const QList<LanguageFileChecker::Section>& layout,
                                             const QSet<QString>& quoted)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    QList<LanguageFileChecker::ParsedSection> sections;
    EXPECT_EQ(LanguageFileChecker::check(file.readAll(), layout, quoted, &sections), QString()) << path;
    QHash<QString, QString> texts;
    for (const LanguageFileChecker::ParsedSection& section : sections) {
        for (const LanguageFileChecker::Entry& entry : section.entries)
            texts.insert(entry.key, entry.text);
    }
    return texts;
}

// The texts of Orlim3eSetup's language with this code ("ENU", "JPN", ...).
inline QHash<QString, QString> languageTexts(const QString& code)
{
    const LanguageFileChecker::FileSet files = LanguageFileChecker::orlim3eFiles();
    return resourceTexts(QStringLiteral(":/Language/l_") + code, files.languageLayout, files.quotedKeys);
}

// The native language names "L1" to "L24" of Orlim3eSetup's language list.
inline QHash<QString, QString> languageNames()
{
    return resourceTexts(QStringLiteral(":/Language/l_Idx"), LanguageFileChecker::orlim3eFiles().indexLayout, {});
}

}  // namespace setuptest
