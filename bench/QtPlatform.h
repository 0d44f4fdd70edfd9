#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace bench {

// Qt's platform for a bench: the caller's QT_QPA_PLATFORM when set, else `platform`, so that a
// bench needs no display. Call before the application object.
inline void defaultQtPlatform(const char* platform = "offscreen")
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", platform);
}

}  // namespace bench
