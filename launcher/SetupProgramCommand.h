#pragma once

#include <QString>
#include <QStringList>

// How the launcher starts a setup program on this platform: a program and its arguments, run
// without a shell, so that no folder name can change the command.
struct SetupProgramCommand {
    QString program;
    QStringList arguments;

    // The command as one line, for the debug output.
    QString text() const;
};

// Which setup program the launcher starts: none (no module found), the older module's or the newer's.
enum class SetupProgramChoice { None = 0, Older = 1, Newer = 2 };

// The command that starts the setup program of `choice` (Older or Newer) for a launcher that lies
// in launcherDir (QCoreApplication::applicationDirPath()). Linux: the sibling program of that
// folder, no arguments. macOS: `open` on the setup program's bundle beside the launcher's bundle.
// Any thread; it only builds text.
SetupProgramCommand setupProgramCommand(SetupProgramChoice choice, const QString& launcherDir);
