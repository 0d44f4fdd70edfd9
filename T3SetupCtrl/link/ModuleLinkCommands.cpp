// What the link writes: every command report (once, or twice for the older module), the senders
// both modules share, and the camera register writes and reads.
#include "T3SetupCtrl/link/ModuleLink.h"

#include "T3SetupCtrl/link/T2Utils.h"

#include <QMutexLocker>

#include <chrono>
#include <thread>

using namespace ModuleProtocol;

namespace {

// Poll step of a register read in ms.
constexpr int kRegisterReadStepMs = 20;

void sendInt(ModuleLink& link, std::uint32_t code, int value)
{
    unsigned char payload[4];
    writeI32(payload, value);
    link.SendCommand(payload, code, sizeof payload);
}

} // namespace

void ModuleLink::queueRegisterWrites(const QVector<iic_packet>& writes)
{
    m_registers.replace(writes);
}

void ModuleLink::flushRegisterQueue()
{
    m_registers.flush([this](const iic_packet& write) { camera_iic_write(write.address, write.value); },
                      m_profile.registerWriteGapMs);
}

void ModuleLink::camera_iic_write(unsigned short reg, unsigned char value)
{
    SendIICCommand(false, reg, &value);
}

void ModuleLink::SendIICCommand(bool read, unsigned short reg, unsigned char* value)
{
    unsigned char payload[3];
    writeU16(payload, reg);
    payload[2] = value != nullptr ? *value : 0;
    if (!read) {
        SendCommand(payload, CMD_IIC_WR, sizeof payload);
        return;
    }
    // A stale answer must not end the wait for this one.
    m_registerReadFlag = false;
    SendCommand(payload, CMD_IIC_RD, sizeof payload);
    for (int waited = 0; !m_registerReadFlag && waited < kRegisterReadLimitMs; waited += kRegisterReadStepMs)
        T2Utils::mSleep(kRegisterReadStepMs);
    m_registerReadFlag = false;
}

unsigned char ModuleLink::camera_iic_read(unsigned short)
{
    return 0;
}

int ModuleLink::writeCopies(const std::function<int()>& writeOnce)
{
    int result = -1;
    for (int copy = 0; copy < m_profile.writesPerReport; ++copy) {
        // A plain sleep, not a nested event loop: the module answers the first copy, and a slot
        // run for that answer inside the gap (the next command, a wait, a message box) would hold
        // the copy back for as long as it takes, until the module takes it for a new command.
        if (copy > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kReportCopyGapMs));
        result = writeOnce();
    }
    return result;
}

int ModuleLink::hid_SendPacket(t3hid::hid_device* device, char* buffer, long length)
{
    if (device == nullptr || buffer == nullptr || length <= 0)
        return -1;
    return writeCopies([&] {
        return t3hid::hid_write(device, reinterpret_cast<const unsigned char*>(buffer), static_cast<size_t>(length));
    });
}

int ModuleLink::writeCommandReport(const unsigned char* report)
{
    QMutexLocker lock(&m_handleMutex);
    if (m_cmdHandle == nullptr)
        return -1;
    const int written = t3hid::hid_write(m_cmdHandle, report, kWriteSize);
    // As a read, a write to a removed node fails: under the lock, so that it cannot mark a
    // connection opened meanwhile.
    if (written < 0)
        m_moduleLost = true;
    return written;
}

void ModuleLink::SendCommand(unsigned char* payload, unsigned long code, long length)
{
    unsigned char report[kWriteSize];
    if (!buildCommandReport(static_cast<std::uint32_t>(code), payload, length, report))
        return;
    if (!commandInterfaceOpen())
        return;
    // Each copy is written under the handle lock and the lock is let go between copies: the
    // interface may close meanwhile (the copy is then dropped).
    writeCopies([&] { return writeCommandReport(report); });
}

void ModuleLink::request_tracking(bool start)
{
    SendCommand(nullptr, start ? CMD_START_TRACKING : CMD_STOP_TRACKING, 0);
}

void ModuleLink::request_sendversion()
{
    SendCommand(nullptr, CMD_SENDVERSION, 0);
}

void ModuleLink::request_sendoption()
{
    SendCommand(nullptr, CMD_SEND_OPTION, 0);
}

void ModuleLink::request_get_eeprom()
{
    SendCommand(nullptr, CMD_GET_EEPROM, 0);
}

void ModuleLink::send_ac_result_generate()
{
    SendCommand(nullptr, CMD_AC_RESULT_GENERATE, 0);
}

void ModuleLink::send_mc_start()
{
    SendCommand(nullptr, CMD_MC_START, 0);
}

void ModuleLink::send_mc_end()
{
    SendCommand(nullptr, CMD_MC_END, 0);
}

void ModuleLink::send_mc_cancel()
{
    SendCommand(nullptr, CMD_MC_CANCEL, 0);
}

void ModuleLink::send_mc_pattern_start(int index)
{
    sendInt(*this, CMD_MC_PATTERN_START, index);
}

void ModuleLink::send_mc_get_input_point()
{
    SendCommand(nullptr, CMD_MC_GET_INPUT_POINT, 0);
}

void ModuleLink::request_set_fix_coord_ratio(int mode, double ratio)
{
    unsigned char payload[12];
    writeI32(payload, mode);
    writeF64(payload + 4, ratio);  // unaligned, right after the mode
    SendCommand(payload, CMD_SET_FIX_COORD_RATIO, sizeof payload);
}

void ModuleLink::request_send_coord(int first, int x, int y)
{
    unsigned char payload[12];
    writeI32(payload, first);
    writeI32(payload + 4, x);
    writeI32(payload + 8, y);
    SendCommand(payload, CMD_SEND_COORD, sizeof payload);
}

void ModuleLink::request_setup_alive()
{
    SendCommand(nullptr, CMD_SETUP_ALIVE, 0);
}

void ModuleLink::request_set_bin(int mode)
{
    sendInt(*this, CMD_SET_MONO_BIN, mode);
}

void ModuleLink::request_set_finger_touch_mode(int mode)
{
    sendInt(*this, CMD_SET_FINGER_TOUCH_MODE, mode);
}

void ModuleLink::request_set_image_reverse(int value)
{
    sendInt(*this, CMD_SET_IMAGE_REVERSE, value);
}
