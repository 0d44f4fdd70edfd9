#pragma once

#include "setup/T3SetupDlgBase.h"

#include <functional>
#include <memory>

// Builds a setup program's owner once the application object, the plug-in path and the version
// are in place.
using SetupOwnerFactory = std::function<std::unique_ptr<T3SetupDlgBase>()>;

// The start-up of a setup program: application object, plug-in path, version, the owner, the
// start-up wait, the single-instance test and the event loop. Returns the process exit code: 1
// when another setup program holds the lock (after the owner's message M2 in its language),
// else the result of the event loop. The owner is destroyed on both paths before the application
// object. Main thread.
int runSetupProgram(int& argc, char** argv, const char* version, const SetupOwnerFactory& makeOwner);
