#pragma once

class QSharedMemory;

// The key of the single-instance lock, a 1-byte shared memory segment: the same in both setup
// programs, so only one of them runs.
inline constexpr const char* kInstanceLockKey = "Orlim3";

// Takes the lock with `memory`, whose key is set: true when this process now holds it, false when
// another process holds it or the segment cannot be created.
bool takeInstanceLock(QSharedMemory& memory);
