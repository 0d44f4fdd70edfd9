/*
 * Checks a language file in passes that each rely on the one before: the byte-order mark, the line
 * ends, the UTF-8 decoding, the lines with their values, and last the sections and keys against
 * the expected layout. The first fault ends the check and is returned as text, while an empty
 * string means success. The expected layouts are built from number ranges, and both programs' sets
 * draw on one list of codes.
 */
#include "tests/language/LanguageFileChecker.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Both ends are included and the numbers are not padded: ("CC", 1, 2) gives CC1 and CC2, and an
// empty prefix gives bare numbers such as 2100.
QStringList numberedKeys(const char* prefix, int first, int last)
{
    QStringList keys;
    for (int i = first; i <= last; ++i)
        keys << QString::fromLatin1(prefix) + QString::number(i);
    return keys;
}

// Every language in id order; Hebrew, the last, is the newer program's only.
const QStringList kCodes = {"ARA", "BUL", "CHS", "CHT", "CES", "DAN", "ENU", "FAR", "FIN", "FRA", "DEU", "IND",
                            "ITA", "JPN", "KOR", "LTU", "NOR", "PLK", "PTB", "ROM", "RUS", "ESN", "SWE", "HEB"};

QString fault(int line, const QString& what)
{
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

// Checks one value as written after "key TAB = TAB" and gives its text.
QString readValue(const QString& key, const QString& written, bool mustQuote, QString* text)
{
    // The size test keeps a value that is one lone quote from counting as its own opening and
    // closing quote; it stays in the text and is reported as stray.
    const bool quoted = written.size() >= 2 && written.startsWith(u'"') && written.endsWith(u'"');
    *text = quoted ? written.mid(1, written.size() - 2) : written;
    if (text->contains(u'"'))
        return QStringLiteral("%1: stray double quote").arg(key);
    if (!quoted && text->contains(u','))
        return QStringLiteral("%1: value with a comma is not quoted").arg(key);
    if (!quoted && mustQuote)
        return QStringLiteral("%1: value must be quoted").arg(key);
    // Blanks inside quotes pass, as they belong to the text. An unquoted value of nothing but
    // blanks is reported here, not as empty.
    if (!quoted && *text != text->trimmed())
        return QStringLiteral("%1: blanks around an unquoted value").arg(key);
    if (text->isEmpty())
        return QStringLiteral("%1: empty text").arg(key);
    for (const QChar c : {u';', u'#', u'\\', u'\t'}) {
        if (text->contains(c))
            return QStringLiteral("%1: forbidden character '%2'").arg(key, c);
    }
    if (text->startsWith(u'@'))
        return QStringLiteral("%1: text begins with '@'").arg(key);
    return QString();
}

// Compares by position, so a missing, repeated or misplaced name shows at the first index that
// differs. With T1, T2, T3 expected and T1, T3 in the file, k = 1 reports T3 where T2 belongs; a
// second T1 would fail at the same index.
QString compareLayout(const QList<LanguageFileChecker::ParsedSection>& sections,
                      const QList<LanguageFileChecker::Section>& layout)
{
    for (int s = 0; s < layout.size(); ++s) {
        if (s >= sections.size())
            return QStringLiteral("missing section [%1]").arg(layout[s].name);
        if (sections[s].name != layout[s].name)
            return QStringLiteral("section [%1] where [%2] belongs").arg(sections[s].name, layout[s].name);
        const QList<LanguageFileChecker::Entry>& entries = sections[s].entries;
        const QStringList& keys = layout[s].keys;
        for (int k = 0; k < keys.size(); ++k) {
            if (k >= entries.size())
                return QStringLiteral("[%1]: missing key %2").arg(layout[s].name, keys[k]);
            if (entries[k].key != keys[k])
                return QStringLiteral("[%1]: key %2 where %3 belongs (missing or out of order)")
                    .arg(layout[s].name, entries[k].key, keys[k]);
        }
        // The loop has matched the first keys.size() entries, so the entry at that index is the
        // first surplus one.
        if (entries.size() > keys.size())
            return QStringLiteral("[%1]: extra key %2").arg(layout[s].name, entries[keys.size()].key);
    }
    if (sections.size() > layout.size())
        return QStringLiteral("extra section [%1]").arg(sections[layout.size()].name);
    return QString();
}

}  // namespace

// The index range L1 to L24 has to grow with kCodes, one key for each code.
LanguageFileChecker::FileSet LanguageFileChecker::orlim3eFiles()
{
    return {
        kCodes,
        {
            {QStringLiteral("TRAY ICON MENU"), numberedKeys("T", 1, 11)},
            {QStringLiteral("CONFIGURATION"), numberedKeys("C", 1, 30)},
            {QStringLiteral("CALIBRATION WINDOW"), numberedKeys("CW", 1, 5)},
            {QStringLiteral("MESSAGEBOX"), numberedKeys("M", 1, 27)},
            {QStringLiteral("AutoUpdate"), numberedKeys("", 2100, 2106)},
            {QStringLiteral("ConnectionCheck"), numberedKeys("CC", 1, 2)},
        },
        // M21 keeps its two leading blanks only when quoted; CW4 and M9 are quoted as in English.
        {QStringLiteral("CW4"), QStringLiteral("M9"), QStringLiteral("M21")},
        {{QStringLiteral("Language"), numberedKeys("L", 1, 24)}},
    };
}

// first(23) drops HEB only while it stays last in kCodes: a code inserted before it would push SWE
// out of this set.
LanguageFileChecker::FileSet LanguageFileChecker::orlim3Files()
{
    return {
        kCodes.first(23),
        {
            {QStringLiteral("TRAY ICON MENU"), numberedKeys("T", 1, 11)},
            {QStringLiteral("CONFIGURATION"), numberedKeys("C", 1, 29)},
            {QStringLiteral("CALIBRATION WINDOW"), numberedKeys("CW", 1, 3)},
            {QStringLiteral("MESSAGEBOX"), numberedKeys("M", 1, 20)},
            {QStringLiteral("AutoUpdate"), numberedKeys("", 2100, 2107)},
            {QStringLiteral("ConnectionCheck"), numberedKeys("CC", 1, 2)},
        },
        {QStringLiteral("M9")},  // quoted as in the newer files
        {{QStringLiteral("Language"), numberedKeys("L", 1, 23)}},
    };
}

QString LanguageFileChecker::check(const QByteArray& bytes, const QList<Section>& layout,
                                   const QSet<QString>& quotedKeys, QList<ParsedSection>* parsed)
{
    static const QByteArray kMark("\xEF\xBB\xBF");
    if (!bytes.startsWith(kMark))
        return fault(1, QStringLiteral("no UTF-8 byte-order mark"));
    const QByteArray body = bytes.mid(kMark.size());
    for (qsizetype i = 0, line = 1; i < body.size(); ++i) {
        // Both halves are tested, since the split into lines below would leave a lone CR or LF
        // inside a line. The i == 0 test also prevents a read before the start of body. The line
        // count rises only after a good LF, so a fault names the line that the bad end closes.
        const bool crlf = body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n';
        if ((body[i] == '\r' && !crlf) || (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')))
            return fault(int(line), QStringLiteral("line end is not CR LF"));
        if (body[i] == '\n')
            ++line;
    }
    // Stateless makes a sequence cut off at the end of the bytes an error instead of being held
    // for a next call. The decoding runs on conversion to QString, so hasError() has to be asked
    // afterwards.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        return fault(1, QStringLiteral("not valid UTF-8"));

    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();  // the line end of the last line
    // A body of a single CR LF ends here too: it splits into two empty strings, the last is
    // removed and one line remains.
    if (lines.size() < 2 || !lines.first().isEmpty())
        return fault(1, QStringLiteral("the byte-order mark is not followed by an empty line"));

    static const QRegularExpression kSectionLine(QStringLiteral("^\\[([^\\]\\t]+)\\]\\t\\t$"));
    // The value part may be empty, so that readValue reports it together with its key.
    static const QRegularExpression kEntryLine(QStringLiteral("^([^\\s=\\[\\]]+)\\t=\\t(.*)$"));
    QList<ParsedSection> sections;
    // Starts at 1 because the first line is known to be empty; reported numbers count from 1.
    for (int n = 1; n < lines.size(); ++n) {
        const QString& line = lines[n];
        const int lineNumber = n + 1;
        if (line.isEmpty())
            continue;
        // No key may contain a bracket, so a line beginning with one can only be a section.
        if (line.startsWith(u'[')) {
            const QRegularExpressionMatch m = kSectionLine.match(line);
            if (!m.hasMatch())
                return fault(lineNumber, QStringLiteral("section line is not \"[NAME]\" and two tabs"));
            sections.append({m.captured(1), {}});
            continue;
        }
        const QRegularExpressionMatch m = kEntryLine.match(line);
        if (!m.hasMatch())
            return fault(lineNumber, QStringLiteral("entry line is not key, tab, \"=\", tab, value"));
        // Also guards sections.last() below, which needs a non-empty list.
        if (sections.isEmpty())
            return fault(lineNumber, QStringLiteral("entry before the first section"));
        Entry entry{m.captured(1), QString()};
        const QString valueFault = readValue(entry.key, m.captured(2), quotedKeys.contains(entry.key), &entry.text);
        if (!valueFault.isEmpty())
            return fault(lineNumber, valueFault);
        sections.last().entries.append(entry);
    }
    const QString layoutFault = compareLayout(sections, layout);
    if (!layoutFault.isEmpty())
        return layoutFault;
    if (parsed)
        *parsed = sections;
    return QString();
}
