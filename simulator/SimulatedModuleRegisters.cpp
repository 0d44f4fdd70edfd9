// The simulated module's camera registers: writes, with the sensor's group hold, and reads.
#include "simulator/SimulatedModule.h"

namespace simulator {

using namespace ModuleProtocol;

void SimulatedModule::writeRegister(const std::vector<unsigned char>& payload)
{
    if (payload.size() < 3)
        return;
    const unsigned short reg = readU16(payload.data());
    const unsigned char value = payload[2];
    // The sensor's group hold: writes between 0x3008 = 0x42 and 0x3008 = 0x02 take effect
    // together at the release, so a gain never changes halfway through a frame.
    if (reg == kRegGroupHold) {
        m_state.registers[reg] = value;
        if (value == kGroupHoldStart) {
            m_groupHold = true;
        } else if (value == kGroupHoldEnd) {
            for (const auto& [latchedReg, latchedValue] : m_latched)
                m_state.registers[latchedReg] = latchedValue;
            m_latched.clear();
            m_groupHold = false;
        }
    } else if (m_groupHold) {
        m_latched[reg] = value;
    } else {
        m_state.registers[reg] = value;
    }
    m_state.camera.gain = static_cast<unsigned short>((m_state.registers[kRegGainHigh] << 8)
                                                      | m_state.registers[kRegGainLow]);
}

void SimulatedModule::readRegister(long session, const std::vector<unsigned char>& payload)
{
    if (payload.size() < 2)
        return;
    const unsigned short reg = readU16(payload.data());
    const auto known = m_state.registers.find(reg);
    const unsigned char answer[3] = {payload[0], payload[1],
                                     known == m_state.registers.end() ? static_cast<unsigned char>(0) : known->second};
    send(ModuleInterface::Command, session, CMD_IIC_RD, answer, sizeof answer);
}

} // namespace simulator
