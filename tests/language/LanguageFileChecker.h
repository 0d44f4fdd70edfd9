#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Checks the bytes of a language resource against the file syntax the programs rely on, and
// reads the texts from those bytes without Qt's INI reader, so that a test can compare the two.
//
// The syntax: UTF-8 with a byte-order mark; CR LF line ends (the last line may lack one); the
// mark followed by an empty line; section lines "[NAME]" followed by two tabs; entry lines
// key TAB "=" TAB value; empty lines only between those. A value containing a comma, or whose
// key must keep its text exactly (leading blanks of M21), is enclosed in double quotes, which
// are not part of the text; no other value has quotes or blanks around it. No text is empty,
// contains ";", "#", a backslash, a quote or a tab, or begins with "@" (Qt's variant syntax).
// The sections and their keys appear exactly in the expected order, each once.
class LanguageFileChecker {
public:
    struct Section {
        QString name;
        QStringList keys;
    };
    struct Entry {
        QString key;
        QString text;  // the value as the program must see it: quotes removed
    };
    struct ParsedSection {
        QString name;
        QList<Entry> entries;
    };

    // What one program's language resources hold: a language file per code, each with the
    // sections and keys of languageLayout and the quotedKeys always quoted, and the index file.
    struct FileSet {
        QStringList codes;  // in language id order: ":/Language/l_<code>"
        QList<Section> languageLayout;
        QSet<QString> quotedKeys;
        QList<Section> indexLayout;  // ":/Language/l_Idx"
    };
    static FileSet orlim3eFiles();  // Orlim3eSetup: 24 languages
    static FileSet orlim3Files();   // Orlim3Setup: the 23 before Hebrew, with smaller sections

    // Returns the first fault found ("line N: what" for a line, line 1 holding the mark; the
    // section or key for a layout fault), or an empty string when bytes follow the syntax and
    // the layout. On success *parsed (when given) holds
    // every section with its texts in file order; on failure its contents are unspecified.
    static QString check(const QByteArray& bytes, const QList<Section>& layout, const QSet<QString>& quotedKeys,
                         QList<ParsedSection>* parsed = nullptr);
};
