/*
 * Implements the backend on the hidapi C library, whose functions and types share their names with
 * those of t3hid; the leading :: selects hidapi's. Enumeration copies the library's linked list
 * into owned strings, and opening wraps the raw handle in a connection that closes it on
 * destruction. Return values pass through unchanged.
 */
#include "T3SetupCtrl/link/HidapiBackend.h"

#include <hidapi/hidapi.h>

namespace {

// hidapi may leave a string null, and building a std::wstring from a null pointer is undefined.
std::wstring wideOrEmpty(const wchar_t* text)
{
    return text != nullptr ? std::wstring(text) : std::wstring();
}

// One interface opened by hidapi; closed when the connection is destroyed.
class HidapiConnection : public t3hid::HidConnection {
public:
    // Takes ownership of the handle, which must not be null; openPath checks it first.
    explicit HidapiConnection(::hid_device* device) : m_device(device) {}
    ~HidapiConnection() override { ::hid_close(m_device); }
    // A copy would close the same handle a second time.
    HidapiConnection(const HidapiConnection&) = delete;
    HidapiConnection& operator=(const HidapiConnection&) = delete;

    int write(const unsigned char* data, size_t length) override { return ::hid_write(m_device, data, length); }
    int readTimeout(unsigned char* data, size_t length, int milliseconds) override
    {
        return ::hid_read_timeout(m_device, data, length, milliseconds);
    }

private:
    ::hid_device* m_device;
};

} // namespace

int HidapiBackend::init()
{
    return ::hid_init();
}

int HidapiBackend::exit()
{
    return ::hid_exit();
}

std::vector<t3hid::hid_device_info> HidapiBackend::enumerate(unsigned short vendor_id, unsigned short product_id)
{
    std::vector<t3hid::hid_device_info> result;
    ::hid_device_info* list = ::hid_enumerate(vendor_id, product_id);
    for (const ::hid_device_info* entry = list; entry != nullptr; entry = entry->next) {
        t3hid::hid_device_info info;
        // An entry without a path keeps an empty one, which hid_open_with_usage_page answers with
        // null.
        info.path = entry->path != nullptr ? entry->path : "";
        info.vendor_id = entry->vendor_id;
        info.product_id = entry->product_id;
        info.serial_number = wideOrEmpty(entry->serial_number);
        info.usage_page = entry->usage_page;
        info.usage = entry->usage;
        info.interface_number = entry->interface_number;
        info.manufacturer_string = wideOrEmpty(entry->manufacturer_string);
        info.product_string = wideOrEmpty(entry->product_string);
        result.push_back(std::move(info));
    }
    ::hid_free_enumeration(list);
    return result;
}

std::unique_ptr<t3hid::HidConnection> HidapiBackend::openPath(const std::string& path)
{
    ::hid_device* device = ::hid_open_path(path.c_str());
    if (device == nullptr)
        return nullptr;
    return std::make_unique<HidapiConnection>(device);
}
