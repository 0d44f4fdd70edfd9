/*
 * Stands in for the HID layer in memory. A test adds interfaces and keeps the port returned for
 * each; enumerate lists them, and openPath hands out a connection that forwards to the port of
 * that path. The test queues reports for the code under test to read and looks at what it wrote,
 * from another thread if need be, since ports and backend each guard their state with a mutex. The
 * free functions build reports to be read and take apart written ones, which carry one extra byte
 * in front.
 */
#include "tests/link/ScriptedBackend.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace linktest {

using namespace ModuleProtocol;

namespace {

// Shares ownership of the port, so the record of writes outlives a closed connection, and opening
// the path again reaches the same queue.
class ScriptedConnection : public t3hid::HidConnection {
public:
    explicit ScriptedConnection(std::shared_ptr<ScriptedPort> port) : m_port(std::move(port)) {}
    int write(const unsigned char* data, size_t length) override { return m_port->write(data, length); }
    int readTimeout(unsigned char* data, size_t length, int milliseconds) override
    {
        return m_port->readTimeout(data, length, milliseconds);
    }

private:
    std::shared_ptr<ScriptedPort> m_port;
};

} // namespace

void ScriptedPort::queue(Report report)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_toRead.push_back(std::move(report));
    }
    m_queued.notify_all();
}

// The lock is taken anew for each report, so a waiting reader may take the first before the last
// is queued.
void ScriptedPort::queue(const std::vector<Report>& reports)
{
    for (const Report& report : reports)
        queue(report);
}

// Returns a copy made under the lock, so a test can go through it while another thread goes on
// writing.
std::vector<Report> ScriptedPort::written() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

void ScriptedPort::clearWritten()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written.clear();
}

int ScriptedPort::write(const unsigned char* data, size_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_unplugged)
        return -1;
    m_written.emplace_back(data, data + length);
    return static_cast<int>(length);
}

int ScriptedPort::readTimeout(unsigned char* data, size_t length, int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait below releases the mutex, which lets a second reader in while the first still
    // counts. The maximum then becomes 2, and that is how a test sees two readers on one port.
    m_mostReadsAtOnce = std::max(m_mostReadsAtOnce, ++m_readsUnderWay);
    // A negative time-out is capped as well, so a read with nothing queued returns 0 after
    // kMaxWaitMs at the latest instead of blocking for good.
    const int waitMs = milliseconds < 0 ? kMaxWaitMs : std::min(milliseconds, kMaxWaitMs);
    m_queued.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_unplugged || !m_toRead.empty(); });
    --m_readsUnderWay;
    // Tested before the queue: once unplugged, reports still waiting are not delivered.
    if (m_unplugged)
        return -1;
    if (m_toRead.empty())
        return 0;
    Report report = std::move(m_toRead.front());
    m_toRead.pop_front();
    // The report has already left the queue, so whatever does not fit the caller's buffer is
    // dropped, not kept for the next read.
    const size_t n = std::min(length, report.size());
    std::memcpy(data, report.data(), n);
    return static_cast<int>(n);
}

int ScriptedPort::readsUnderWay() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_readsUnderWay;
}

int ScriptedPort::mostReadsAtOnce() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mostReadsAtOnce;
}

void ScriptedPort::unplug()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unplugged = true;
    }
    // Wakes a reader in mid-wait, which then returns -1 at once instead of sitting out its
    // time-out.
    m_queued.notify_all();
}

std::shared_ptr<ScriptedPort> ScriptedBackend::addInterface(unsigned short usagePage, unsigned short vendorId,
                                                            unsigned short productId, const std::wstring& serial,
                                                            const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    t3hid::hid_device_info info;
    // The number of interfaces so far makes the default path unique: the third one added becomes
    // "scripted/2".
    info.path = path.empty() ? "scripted/" + std::to_string(m_devices.size()) : path;
    info.vendor_id = vendorId;
    info.product_id = productId;
    info.serial_number = serial;
    info.usage_page = usagePage;
    info.interface_number = static_cast<int>(m_devices.size());
    m_devices.push_back(info);
    auto port = std::make_shared<ScriptedPort>();
    // A path that is added twice leads to the newer port from then on.
    m_ports[info.path] = port;
    return port;
}

// Appears in enumerate with the module's ids but has no port, so there is nothing to open.
void ScriptedBackend::addPathlessInterface(unsigned short usagePage)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    t3hid::hid_device_info info;
    info.vendor_id = kVendorId;
    info.product_id = kProductId;
    info.usage_page = usagePage;
    m_devices.push_back(info);
}

std::vector<std::string> ScriptedBackend::openedPaths() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opened;
}

int ScriptedBackend::init()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_inits;
    return 0;
}

int ScriptedBackend::exit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_exits;
    return 0;
}

int ScriptedBackend::initCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inits;
}

int ScriptedBackend::exitCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exits;
}

std::vector<t3hid::hid_device_info> ScriptedBackend::enumerate(unsigned short vendor_id, unsigned short product_id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<t3hid::hid_device_info> result;
    for (const auto& info : m_devices) {
        // An id of 0 matches every device. The result keeps the order of adding, on which the
        // first-match tests rely.
        if ((vendor_id == 0 || info.vendor_id == vendor_id) && (product_id == 0 || info.product_id == product_id))
            result.push_back(info);
    }
    return result;
}

std::unique_ptr<t3hid::HidConnection> ScriptedBackend::openPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_ports.find(path);
    if (it == m_ports.end())
        return nullptr;
    // Recorded only after the path was found, so the list holds successful opens alone.
    m_opened.push_back(path);
    return std::make_unique<ScriptedConnection>(it->second);
}

// The length field is independent of the payload, so a test can build a report whose header
// contradicts its content. A payload above kMaxPayload is cut, and the rest of the report is zero.
Report makeReport(std::uint32_t code, std::uint32_t lengthField, const std::vector<unsigned char>& payload)
{
    Report report(kReportSize, 0);
    writeU32(report.data(), code);
    writeU32(report.data() + kLengthOffset, lengthField);
    std::copy_n(payload.begin(), std::min<size_t>(payload.size(), kMaxPayload), report.begin() + kPayloadOffset);
    return report;
}

Report makeReport(std::uint32_t code, const std::vector<unsigned char>& payload)
{
    return makeReport(code, static_cast<std::uint32_t>(payload.size()), payload);
}

// The byte depends on its place in the frame, so misplaced data is noticed. 1280 * 7 is a multiple
// of 256, so without the second term all stretches of 1280 bytes would be alike; with it offset 0
// gives 0 and offset 1280 gives 1.
unsigned char imageByte(long offset)
{
    return static_cast<unsigned char>((offset * 7 + offset / 1280) & 0xFF);
}

// The last report of a block carries only what is left: 11520 - 23 * 496 = 112 bytes for sequence
// 23.
int dataBytesOf(int sequence)
{
    return sequence % kReportsPerBlock == kReportsPerBlock - 1 ? kBlockBytes - (kReportsPerBlock - 1) * kImageMaxData
                                                                : kImageMaxData;
}

Report makeImageReport(std::uint32_t code, std::int32_t sequence, std::uint32_t totalSize, int dataBytes)
{
    Report report(kReportSize, 0);
    writeU32(report.data(), code);
    // Holds the size asked for even when it exceeds kImageMaxData, while the copy below is capped;
    // this allows reports with a false length.
    writeI32(report.data() + kLengthOffset, kImageMinLength + dataBytes);
    writeI32(report.data() + kImageSequenceOffset, sequence);
    writeU32(report.data() + kImageTotalSizeOffset, totalSize);
    // A negative sequence has no place in the frame, so its data is taken from offset 0.
    const long base = sequence >= 0 ? imagePlacementOffset(sequence) : 0;
    for (int i = 0; i < std::min(dataBytes, kImageMaxData); ++i)
        report[kImageDataOffset + i] = imageByte(base + i);
    return report;
}

std::vector<Report> loadReportStream(const std::string& path)
{
    std::vector<Report> reports;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Text after '#' is a comment. Without one, find returns npos and the whole line is kept.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::uint32_t code = 0;
        std::uint32_t length = 0;
        // Blank lines and those without both a code and a length are skipped. A file that cannot
        // be opened gives an empty list.
        if (!(fields >> std::hex >> code >> length))
            continue;
        std::vector<unsigned char> payload;
        unsigned int byte = 0;
        while (fields >> std::hex >> byte)
            payload.push_back(static_cast<unsigned char>(byte));
        reports.push_back(makeReport(code, length, payload));
    }
    return reports;
}

std::string hexText(const unsigned char* bytes, size_t n)
{
    std::string text;
    // Two digits, a space and the terminator. The last byte gets no space, so the text compares
    // equal to a plain literal.
    char part[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(part, sizeof part, i + 1 < n ? "%02X " : "%02X", bytes[i]);
        text += part;
    }
    return text;
}

std::string hexText(const std::vector<unsigned char>& bytes)
{
    return hexText(bytes.data(), bytes.size());
}

std::uint32_t writtenCode(const Report& written)
{
    // Skips the leading byte that written reports have and read ones do not. A report too short to
    // hold a code gives 0.
    return written.size() >= 5 ? readU32(written.data() + 1) : 0;
}

std::uint32_t writtenLength(const Report& written)
{
    return written.size() >= 9 ? readU32(written.data() + 1 + kLengthOffset) : 0;
}

std::vector<unsigned char> writtenPayload(const Report& written)
{
    const size_t begin = 1 + kPayloadOffset;
    // Takes the smaller of the length field and the bytes present, so an overstated length does
    // not reach past the end.
    const size_t n = std::min<size_t>(writtenLength(written), written.size() > begin ? written.size() - begin : 0);
    return std::vector<unsigned char>(written.begin() + begin, written.begin() + begin + n);
}

} // namespace linktest
