#include "launcher/SetupProgramCommand.h"

#include <QDir>

QString SetupProgramCommand::text() const
{
    return (QStringList{program} + arguments).join(' ');
}

SetupProgramCommand setupProgramCommand(SetupProgramChoice choice, const QString& launcherDir)
{
    const QString name = choice == SetupProgramChoice::Older ? "Orlim3Setup" : "Orlim3eSetup";
#ifdef Q_OS_MACOS
    // From the bundle's Contents/MacOS folder up to the folder that holds the bundles.
    QDir dir(launcherDir);
    dir.cdUp();
    dir.cdUp();
    dir.cdUp();
    return {"open", {dir.path() + "/" + name + ".app"}};
#else
    // The programs are installed side by side in one folder.
    return {QDir(launcherDir).filePath(name), {}};
#endif
}
