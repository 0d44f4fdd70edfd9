#pragma once

// The HID seam: the handful of hidapi calls the programs make, routed to a backend chosen at run
// time. The real backend is hidapi's hidraw build; the simulated backend is a model of the module
// (simulator/). Every caller goes through these functions, never through hidapi itself.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace t3hid {

// One entry of an enumeration: one HID interface of a device.
struct hid_device_info {
    std::string path;
    unsigned short vendor_id = 0;
    unsigned short product_id = 0;
    std::wstring serial_number;
    unsigned short usage_page = 0;
    unsigned short usage = 0;
    int interface_number = -1;
    std::wstring manufacturer_string;
    std::wstring product_string;
};

// An open interface as a backend provides it. Reads and writes may come from several threads.
class HidConnection {
public:
    virtual ~HidConnection() = default;
    // Writes one output report (report number first). Returns the bytes written or -1.
    virtual int write(const unsigned char* data, size_t length) = 0;
    // Reads one input report into data. Returns the bytes read, 0 on time-out, -1 on error.
    // milliseconds < 0 waits without limit.
    virtual int readTimeout(unsigned char* data, size_t length, int milliseconds) = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    virtual int init() = 0;  // 0 on success, -1 on error
    virtual int exit() = 0;  // 0 on success, -1 on error
    // All interfaces of vendor_id:product_id; 0 matches any id.
    virtual std::vector<hid_device_info> enumerate(unsigned short vendor_id, unsigned short product_id) = 0;
    // Opens the interface at path; null when it cannot be opened.
    virtual std::unique_ptr<HidConnection> openPath(const std::string& path) = 0;
};

// An open interface handed to callers. Writes are serialised so that reports written from
// different threads never interleave.
class hid_device {
public:
    explicit hid_device(std::unique_ptr<HidConnection> connection) : m_connection(std::move(connection)) {}
    int write(const unsigned char* data, size_t length);
    int readTimeout(unsigned char* data, size_t length, int milliseconds);

private:
    std::unique_ptr<HidConnection> m_connection;
    std::mutex m_writeMutex;  // guards m_connection->write: one report at a time
};

// The backend in use: the one given to setBackend, else real hidapi.
HidBackend& backend();
// Replaces the backend (tests, or a program that builds its own). Call before any device is open.
void setBackend(std::shared_ptr<HidBackend> backend);

// hidapi's calls over the seam, with hidapi's results.
int hid_init();
int hid_exit();
std::vector<hid_device_info> hid_enumerate(unsigned short vendor_id, unsigned short product_id);
hid_device* hid_open_path(const char* path);
int hid_write(hid_device* device, const unsigned char* data, size_t length);
int hid_read_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds);
void hid_close(hid_device* device);

// Opens the first interface of vendor_id:product_id that has the given serial number, or, with no
// serial number, the given usage page. Null when none matches or it cannot be opened.
hid_device* hid_open_with_usage_page(unsigned short vendor_id, unsigned short product_id,
                                     const wchar_t* serial_number, unsigned short usage_page);
// The module's command interface: hid_open_with_usage_page(..., 0xFF00).
hid_device* hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number);

} // namespace t3hid
