#pragma once

// The start-up of Orlim3eSetup: application object, plug-in path, version, the start-up wait,
// the single-instance test and the event loop. Returns the process exit code: 1 when another
// setup program holds the lock, else the result of the event loop.
int runSetupProgram(int& argc, char** argv);
