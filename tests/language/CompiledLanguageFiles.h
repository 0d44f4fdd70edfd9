#pragma once

#include "tests/language/LanguageFileChecker.h"

#include <QStringList>

// Checks the language resources compiled into the running test against one program's file set.
class CompiledLanguageFiles {
public:
    // Every fault found, "<resource>: what", empty when each file of the set is present, follows
    // the syntax and layout, and Qt's INI reader gives exactly the texts its bytes hold (each a
    // string, no extra key or section).
    static QStringList faults(const LanguageFileChecker::FileSet& set);
};
