#pragma once

#include "T3SetupCtrl/link/HidApi.h"

// The HID seam over the system's hidapi library (hidraw build). The only file that sees hidapi.
class HidapiBackend : public t3hid::HidBackend {
public:
    // hidapi's own results: 0 on success, -1 on error. Any thread.
    int init() override;
    int exit() override;
    // All interfaces of vendor_id:product_id (0 matches any), copied out of hidapi's list, which
    // is freed before returning. Empty when there are none or on error. Any thread.
    std::vector<t3hid::hid_device_info> enumerate(unsigned short vendor_id, unsigned short product_id) override;
    // Opens one interface; null when hidapi cannot open it. The connection closes it when
    // destroyed. Any thread.
    std::unique_ptr<t3hid::HidConnection> openPath(const std::string& path) override;
};
