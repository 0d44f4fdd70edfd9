/*
 * Reads each language resource of a file set twice and compares the results.
 * LanguageFileChecker::check first parses the raw bytes; only if it finds no fault does QSettings
 * open the same resource, because the parsed sections are unspecified after a failed check. Faults
 * are gathered over the whole set, so one bad resource does not hide those of the next.
 */
#include "tests/language/CompiledLanguageFiles.h"

#include <QFile>
#include <QSettings>

namespace {

struct ResourceFile {
    QString path;
    QList<LanguageFileChecker::Section> layout;
    QSet<QString> quotedKeys;
};

// What Qt's INI reader makes of the file, compared with the texts its bytes hold.
QStringList readerFaults(const QString& path, const QList<LanguageFileChecker::ParsedSection>& parsed)
{
    QStringList faults;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return {QStringLiteral("Qt's INI reader fails")};
    QStringList sectionNames;
    for (const LanguageFileChecker::ParsedSection& section : parsed) {
        sectionNames << section.name;
        ini.beginGroup(section.name);
        // The loop below asks only for keys the parser found, so a key that Qt alone sees would go
        // unnoticed without this count.
        if (ini.childKeys().size() != section.entries.size())
            faults << QStringLiteral("[%1]: Qt reads %2 keys").arg(section.name).arg(ini.childKeys().size());
        for (const LanguageFileChecker::Entry& entry : section.entries) {
            const QVariant value = ini.value(entry.key);
            // A string, not a list: an unquoted comma would have split it.
            if (value.typeId() != QMetaType::QString)
                faults << QStringLiteral("%1: Qt reads no single string").arg(entry.key);
            else if (value.toString() != entry.text)
                faults << QStringLiteral("%1: Qt reads \"%2\"").arg(entry.key, value.toString());
        }
        ini.endGroup();
    }
    // Read after the last endGroup(), so these are the top-level sections. Both lists are sorted
    // because only the names are compared here; check() has already held the file order against
    // the layout.
    QStringList groups = ini.childGroups();
    groups.sort();
    sectionNames.sort();
    if (groups != sectionNames)
        faults << QStringLiteral("Qt reads the sections %1").arg(groups.join(QStringLiteral(", ")));
    return faults;
}

}  // namespace

QStringList CompiledLanguageFiles::faults(const LanguageFileChecker::FileSet& set)
{
    QList<ResourceFile> files;
    for (const QString& code : set.codes)
        files.append({QStringLiteral(":/Language/l_") + code, set.languageLayout, set.quotedKeys});
    // No key of the index file has to be quoted, hence the empty set.
    files.append({QStringLiteral(":/Language/l_Idx"), set.indexLayout, {}});

    QStringList faults;
    for (const ResourceFile& file : files) {
        QFile resource(file.path);
        if (!resource.open(QIODevice::ReadOnly)) {
            faults << file.path + QStringLiteral(": missing");
            continue;
        }
        QList<LanguageFileChecker::ParsedSection> parsed;
        const QString syntaxFault =
            LanguageFileChecker::check(resource.readAll(), file.layout, file.quotedKeys, &parsed);
        const QStringList fileFaults =
            syntaxFault.isEmpty() ? readerFaults(file.path, parsed) : QStringList{syntaxFault};
        for (const QString& fault : fileFaults)
            faults << file.path + QStringLiteral(": ") + fault;
    }
    return faults;
}
