#pragma once

#include <QApplication>

class QSharedMemory;

// The application object of a setup program, with the single-instance lock (InstanceLock.h).
class SingleApplication : public QApplication {
    Q_OBJECT

public:
    SingleApplication(int& argc, char** argv);
    ~SingleApplication() override;

    // Takes the lock; true when this process now holds it, false when another process holds it
    // or the segment cannot be created. GUI thread.
    bool lock();

private:
    QSharedMemory* m_sharedMemory;  // owned through the Qt parent
};
