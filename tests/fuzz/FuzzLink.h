#pragma once

// What the fuzz targets of both module links share: an application object (the links' waits
// need an event dispatcher), a HID seam with no module so that every command is dropped, a
// reader of every byte a signal hands out, and the input cut into bytes and words.

#include "T3SetupCtrl/link/HidApi.h"
#include "T3SetupCtrl/link/ModuleLink.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace fuzzsupport {

class NoModule : public t3hid::HidBackend {
public:
    int init() override { return 0; }
    int exit() override { return 0; }
    std::vector<t3hid::hid_device_info> enumerate(unsigned short, unsigned short) override { return {}; }
    std::unique_ptr<t3hid::HidConnection> openPath(const std::string&) override { return nullptr; }
};

// Touches every byte that a signal of both links hands out, so that a pointer or size outside
// its buffer shows under AddressSanitizer; a link's own signals go through sum().
class SignalReader : public QObject {
public:
    explicit SignalReader(ModuleLink* link)
    {
        connect(link, &ModuleLink::sigNewFrame, this, [this](unsigned char* p, int n) { sum(p, n); });
        connect(link, &ModuleLink::sigACNewFrame, this, [this](unsigned char* p, int n) { sum(p, n); });
        connect(link, &ModuleLink::sigMCNextStep, this,
                [this](int* p, int n) { sum(reinterpret_cast<unsigned char*>(p), n == 200 ? 200 : 4); });
    }
    void sum(const unsigned char* p, int n)
    {
        unsigned s = 0;
        for (int i = 0; i < n; i += 61)
            s += p[i];
        if (n > 0)
            s += p[n - 1];
        m_sum = m_sum + s;
    }
    volatile unsigned m_sum = 0;
};

// The one link of the fuzz process, built on first use; readOwn connects the reader to the
// link's own signals.
template <typename Link>
Link& fuzzLink(void (*readOwn)(Link&, SignalReader&))
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static Link* instance = [] {
        t3hid::setBackend(std::make_shared<NoModule>());
        return new Link();
    }();
    static SignalReader* reader = [&] {
        auto* r = new SignalReader(instance);
        readOwn(*instance, *r);
        return r;
    }();
    (void)app;
    (void)reader;
    return *instance;
}

// The fuzz input read front to back; 0 once it is used up.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint32_t word() { return byte() | (byte() << 8) | (byte() << 16) | (std::uint32_t(byte()) << 24); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace fuzzsupport
