#pragma once

#include <QString>

// What lies at a path that a program opens by itself: its settings file, the simulated module's
// files. Only a regular file (or a link to one) is opened: opening a FIFO blocks until another
// process opens its other end, and a device or a folder is no file to read or to append to.
enum class PathKind {
    Missing,      // nothing there (also a link to nothing): the file may be created
    RegularFile,  // a regular file, or a link to one
    Other,        // a folder, a FIFO, a device or a socket
};

// Looks at path without opening it. Any thread.
PathKind pathKind(const QString& path);
