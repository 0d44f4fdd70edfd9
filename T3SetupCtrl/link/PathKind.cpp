/*
 * Classifies a path with a single QFileInfo lookup, which follows links to their target.
 */
#include "T3SetupCtrl/link/PathKind.h"

#include <QFileInfo>

PathKind pathKind(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return PathKind::Missing;
    return info.isFile() ? PathKind::RegularFile : PathKind::Other;
}
