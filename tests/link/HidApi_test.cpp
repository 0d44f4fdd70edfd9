/*
 * Drives the t3hid open, read, write and close functions with a ScriptedBackend put behind them,
 * so no hardware is needed. Which interface an open chose is read back from the paths the backend
 * recorded. The last test goes round the backend and builds a hid_device on a connection of its
 * own that watches for overlapping writes.
 */
#include "T3SetupCtrl/link/HidApi.h"
#include "tests/link/ScriptedBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using linktest::ScriptedBackend;

namespace {

class HidApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_backend = std::make_shared<ScriptedBackend>();
        t3hid::setBackend(m_backend);
    }
    void TearDown() override { t3hid::setBackend(nullptr); }

    std::shared_ptr<ScriptedBackend> m_backend;
};

// The path of the interface that was opened, or "" when none.
std::string openAndName(ScriptedBackend& backend, t3hid::hid_device* device)
{
    const auto opened = backend.openedPaths();
    // The backend's list grows over all opens of a test, so after a failed open its last entry
    // would be the path of an earlier case; the null check prevents that.
    const std::string name = device != nullptr && !opened.empty() ? opened.back() : std::string();
    t3hid::hid_close(device);
    return name;
}

} // namespace

TEST_F(HidApiTest, OpenWithUsagePagePicksFirstMatchingInterface)
{
    // The order matters, as the first match wins. "other-product" has the wanted page but the
    // wrong product, and "command-2" can only be reached by its serial number.
    m_backend->addInterface(0x0001, 0x16D0, 0x0F8C, L"A", "keyboard");
    m_backend->addInterface(0xFF01, 0x16D0, 0x0F8C, L"A", "live");
    m_backend->addInterface(0xFF00, 0x16D0, 0x0DF0, L"B", "other-product");
    m_backend->addInterface(0xFF00, 0x16D0, 0x0F8C, L"B", "command");
    m_backend->addInterface(0xFF00, 0x16D0, 0x0F8C, L"C", "command-2");

    struct Case {
        const wchar_t* serial;
        unsigned short usagePage;
        const char* opened;
    } cases[] = {
        {nullptr, 0xFF00, "command"},
        {nullptr, 0xFF01, "live"},
        {nullptr, 0xFF02, ""},
        {L"C", 0xFF01, "command-2"},  // a serial number decides alone
        {L"A", 0xFF00, "keyboard"},
        {L"Z", 0xFF00, ""},
    };
    for (const Case& c : cases) {
        t3hid::hid_device* device = t3hid::hid_open_with_usage_page(0x16D0, 0x0F8C, c.serial, c.usagePage);
        EXPECT_EQ(openAndName(*m_backend, device), c.opened) << std::hex << c.usagePage;
    }
}

TEST_F(HidApiTest, OpenTakesTheCommandInterface)
{
    // The live interface is listed first, so an open that ignored the usage page would return
    // "live".
    m_backend->addInterface(0xFF01, 0x16D0, 0x0F8C, L"", "live");
    m_backend->addInterface(0xFF00, 0x16D0, 0x0F8C, L"", "command");
    EXPECT_EQ(openAndName(*m_backend, t3hid::hid_open(0x16D0, 0x0F8C, nullptr)), "command");
}

TEST_F(HidApiTest, FirstMatchWithoutPathOpensNothing)
{
    // The entry without a path matches first; the usable one after it must not be tried instead.
    m_backend->addPathlessInterface(0xFF00);
    m_backend->addInterface(0xFF00);
    EXPECT_EQ(t3hid::hid_open(0x16D0, 0x0F8C, nullptr), nullptr);
}

TEST_F(HidApiTest, NoInterfacesOpensNothingAndNullDevicesFail)
{
    EXPECT_EQ(t3hid::hid_open(0x16D0, 0x0F8C, nullptr), nullptr);
    unsigned char buffer[4] = {};
    EXPECT_EQ(t3hid::hid_write(nullptr, buffer, sizeof buffer), -1);
    EXPECT_EQ(t3hid::hid_read_timeout(nullptr, buffer, sizeof buffer, 0), -1);
    t3hid::hid_close(nullptr);
}

namespace {

// A connection that notes whether two writes ever ran at once.
class OverlapDetector : public t3hid::HidConnection {
public:
    int write(const unsigned char*, size_t length) override
    {
        // exchange returns the old value: true means another thread is still between here and the
        // reset below. The yield widens that window.
        if (m_inWrite.exchange(true))
            m_overlapped = true;
        std::this_thread::yield();
        m_inWrite = false;
        return static_cast<int>(length);
    }
    int readTimeout(unsigned char*, size_t, int) override { return 0; }

    std::atomic<bool> m_inWrite{false};
    std::atomic<bool> m_overlapped{false};
};

} // namespace

TEST(HidDevice, WritesFromSeveralThreadsNeverOverlap)
{
    auto detector = std::make_unique<OverlapDetector>();
    // The device takes ownership of the detector, so this pointer is good only while the device
    // lives.
    OverlapDetector* probe = detector.get();
    t3hid::hid_device device(std::move(detector));
    unsigned char report[513] = {};
    auto writer = [&] {
        for (int i = 0; i < 20000; ++i)
            t3hid::hid_write(&device, report, sizeof report);
    };
    std::thread a(writer), b(writer), c(writer);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(probe->m_overlapped.load());
}
