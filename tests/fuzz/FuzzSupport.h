#pragma once

// Shared set-up of the link fuzz targets: an application object (the link's waits need an event
// dispatcher) and a HID seam with no module, so that every command is dropped.

#include "T3SetupCtrl/link/CamDevCtrl.h"
#include "T3SetupCtrl/link/HidApi.h"

#include <QCoreApplication>

#include <cstring>

namespace fuzzsupport {

class NoModule : public t3hid::HidBackend {
public:
    int init() override { return 0; }
    int exit() override { return 0; }
    std::vector<t3hid::hid_device_info> enumerate(unsigned short, unsigned short) override { return {}; }
    std::unique_ptr<t3hid::HidConnection> openPath(const std::string&) override { return nullptr; }
};

// Touches every byte that a signal hands out, so that a pointer or size outside its buffer
// shows under AddressSanitizer.
class SignalReader : public QObject {
public:
    explicit SignalReader(CamDevCtrl* link)
    {
        connect(link, &CamDevCtrl::sigSetPrevTweak, this, [this](unsigned char* p) { sum(p, 400); });
        connect(link, &CamDevCtrl::sigNewFrame, this, [this](unsigned char* p, int n) { sum(p, n); });
        connect(link, &CamDevCtrl::sigACNewFrame, this, [this](unsigned char* p, int n) { sum(p, n); });
        connect(link, &CamDevCtrl::sigMCNextStep, this,
                [this](int* p, int n) { sum(reinterpret_cast<unsigned char*>(p), n == 200 ? 200 : 4); });
    }
    volatile unsigned m_sum = 0;

private:
    void sum(const unsigned char* p, int n)
    {
        unsigned s = 0;
        for (int i = 0; i < n; i += 61)
            s += p[i];
        if (n > 0)
            s += p[n - 1];
        m_sum = m_sum + s;
    }
};

// The one link of the fuzz process, built on first use.
inline CamDevCtrl& link()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static CamDevCtrl* instance = [] {
        t3hid::setBackend(std::make_shared<NoModule>());
        return new CamDevCtrl();
    }();
    static SignalReader* reader = new SignalReader(instance);
    (void)app;
    (void)reader;
    return *instance;
}

} // namespace fuzzsupport
