#include "T3SetupCtrl/link/T2Utils.h"

#include <QEventLoop>
#include <QTimer>

void T2Utils::mSleep(unsigned long ms)
{
    QEventLoop loop;
    // The count is handed over as a signed 32-bit int, that is its low 32 bits.
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec();
}
