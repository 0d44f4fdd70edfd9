/*
 * Forwards the HID calls to one process-wide backend, which becomes the hidapi one on first use if
 * none was set. Opening wraps the backend's connection in a heap-allocated hid_device that the
 * caller owns and gives back through hid_close; reads and writes then go straight to that
 * connection without asking for the backend again. Opening by ids enumerates first, picks one
 * entry and opens it by its path.
 */
#include "T3SetupCtrl/link/HidApi.h"

#include "T3SetupCtrl/link/HidapiBackend.h"

#include <cwchar>

namespace t3hid {

namespace {

std::mutex g_backendMutex;                // guards g_backend
std::shared_ptr<HidBackend> g_backend;    // null until setBackend or the first backend()

} // namespace

int hid_device::write(const unsigned char* data, size_t length)
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    return m_connection->write(data, length);
}

int hid_device::readTimeout(unsigned char* data, size_t length, int milliseconds)
{
    // Takes no lock: a read may wait without limit, and holding m_writeMutex meanwhile would stall
    // writes from other threads.
    return m_connection->readTimeout(data, length, milliseconds);
}

HidBackend& backend()
{
    std::lock_guard<std::mutex> lock(g_backendMutex);
    if (!g_backend)
        g_backend = std::make_shared<HidapiBackend>();
    return *g_backend;
}

void setBackend(std::shared_ptr<HidBackend> newBackend)
{
    std::lock_guard<std::mutex> lock(g_backendMutex);
    // After a null here, the next backend() call creates a HidapiBackend.
    g_backend = std::move(newBackend);
}

int hid_init()
{
    return backend().init();
}

int hid_exit()
{
    return backend().exit();
}

std::vector<hid_device_info> hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    return backend().enumerate(vendor_id, product_id);
}

hid_device* hid_open_path(const char* path)
{
    if (path == nullptr)
        return nullptr;
    std::unique_ptr<HidConnection> connection = backend().openPath(path);
    if (!connection)
        return nullptr;
    return new hid_device(std::move(connection));
}

int hid_write(hid_device* device, const unsigned char* data, size_t length)
{
    if (device == nullptr || data == nullptr)
        return -1;
    return device->write(data, length);
}

int hid_read_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds)
{
    if (device == nullptr || data == nullptr)
        return -1;
    return device->readTimeout(data, length, milliseconds);
}

void hid_close(hid_device* device)
{
    // Deleting null does nothing, so the result of a failed open may be passed too.
    delete device;
}

hid_device* hid_open_with_usage_page(unsigned short vendor_id, unsigned short product_id,
                                     const wchar_t* serial_number, unsigned short usage_page)
{
    const std::vector<hid_device_info> devices = hid_enumerate(vendor_id, product_id);
    for (const hid_device_info& info : devices) {
        // 0 is a wildcard for the enumeration but is compared literally here, so callers pass both
        // real ids.
        if (info.vendor_id != vendor_id || info.product_id != product_id)
            continue;
        // A given serial number replaces the usage page test; usage_page is then ignored.
        const bool matches = serial_number != nullptr
                                 ? std::wcscmp(info.serial_number.c_str(), serial_number) == 0
                                 : info.usage_page == usage_page;
        if (!matches)
            continue;
        // The first match decides, even when it has no path to open.
        return info.path.empty() ? nullptr : hid_open_path(info.path.c_str());
    }
    return nullptr;
}

hid_device* hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number)
{
    return hid_open_with_usage_page(vendor_id, product_id, serial_number, 0xFF00);
}

} // namespace t3hid
