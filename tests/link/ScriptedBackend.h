#pragma once

// A scripted stand-in for the module behind the HID seam, for unit tests of the link: it lists
// the interfaces a test chooses, records every report written to them and serves the reports a
// test queues. It answers nothing by itself; the simulated module in simulator/ does that.

#include "T3SetupCtrl/link/HidApi.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace linktest {

using Report = std::vector<unsigned char>;

// One interface: the reports waiting to be read and the reports written to it.
class ScriptedPort {
public:
    // Queues one report for the next read. Any thread.
    void queue(Report report);
    void queue(const std::vector<Report>& reports);
    // The reports written so far, each as written (513 bytes with the report number).
    std::vector<Report> written() const;
    void clearWritten();

    int write(const unsigned char* data, size_t length);
    // Serves the next queued report; 0 after at most kMaxWaitMs (shorter than asked, so that
    // stop requests take effect quickly in tests), -1 once unplugged.
    int readTimeout(unsigned char* data, size_t length, int milliseconds);
    void unplug();
    // Reads under way now, and the most that were under way at once: more than one means two
    // readers share the interface.
    int readsUnderWay() const;
    int mostReadsAtOnce() const;

    static constexpr int kMaxWaitMs = 50;  // longest wait of one read, in ms

private:
    mutable std::mutex m_mutex;  // guards every member below
    std::condition_variable m_queued;
    std::deque<Report> m_toRead;
    std::vector<Report> m_written;
    bool m_unplugged = false;
    int m_readsUnderWay = 0;
    int m_mostReadsAtOnce = 0;
};

class ScriptedBackend : public t3hid::HidBackend {
public:
    // Lists one interface of the module with this usage page; returns its port.
    std::shared_ptr<ScriptedPort> addInterface(unsigned short usagePage, unsigned short vendorId = 0x16D0,
                                               unsigned short productId = 0x0F8C,
                                               const std::wstring& serial = std::wstring(),
                                               const std::string& path = std::string());
    // Lists an entry with an empty path (cannot be opened).
    void addPathlessInterface(unsigned short usagePage);
    // Opens made so far, by path.
    std::vector<std::string> openedPaths() const;

    int init() override;
    int exit() override;
    std::vector<t3hid::hid_device_info> enumerate(unsigned short vendor_id, unsigned short product_id) override;
    std::unique_ptr<t3hid::HidConnection> openPath(const std::string& path) override;

    int initCount() const;
    int exitCount() const;

private:
    mutable std::mutex m_mutex;  // guards every member below
    std::vector<t3hid::hid_device_info> m_devices;
    std::map<std::string, std::shared_ptr<ScriptedPort>> m_ports;
    std::vector<std::string> m_opened;
    int m_inits = 0;
    int m_exits = 0;
};

// A 512-byte report: code, length field, payload (zeros after it).
Report makeReport(std::uint32_t code, const std::vector<unsigned char>& payload = {});
Report makeReport(std::uint32_t code, std::uint32_t lengthField, const std::vector<unsigned char>& payload);
// An image data report of code with sequence number, total size and dataBytes bytes whose
// value is imageByte(offset in the image) of its placement.
Report makeImageReport(std::uint32_t code, std::int32_t sequence, std::uint32_t totalSize, int dataBytes);
// The ground-truth value of every image byte used by makeImageReport.
unsigned char imageByte(long offset);
// Data bytes of report `sequence` of a full image: 496, or 112 for the last of a block.
int dataBytesOf(int sequence);

// Reads a recorded report stream: one report per line, "code length payload-bytes" in hex,
// '#' starts a comment. Empty on a missing file.
std::vector<Report> loadReportStream(const std::string& path);

// Bytes as upper-case hex pairs with one space between them ("66 00"), as the tests compare them.
std::string hexText(const unsigned char* bytes, size_t n);
std::string hexText(const std::vector<unsigned char>& bytes);

// The payload of a written command (the 513-byte buffer without report number and header).
std::uint32_t writtenCode(const Report& written);
std::uint32_t writtenLength(const Report& written);
std::vector<unsigned char> writtenPayload(const Report& written);

} // namespace linktest
