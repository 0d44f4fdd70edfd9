// Orlim3Setup's alignment view wired to the real older module link, as the program wires them, on
// the simulated older module: each brightness step reaches the module as its five camera register
// writes, with the gain and exposure codes of the view's tables, at the end of the next live frame.
#include "setup-older/AlignmentDlg.h"
#include "setup-older/link/CamDevCtrl.h"
#include "simulator/SimulatedBackend.h"
#include "tests/link/SpinUntil.h"

#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using linktest::spinUntil;
using simulator::ModuleGeneration;
using simulator::ReceivedCommand;
using simulator::SimulatedBackend;
using simulator::SimulatedModule;

namespace {

class OlderAlignmentRegisters : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = std::make_shared<SimulatedBackend>();
        module = std::make_shared<SimulatedModule>(ModuleGeneration::Older, "older-alignment");
        backend->addModule(module);
        t3hid::setBackend(backend);
        link = std::make_unique<CamDevCtrl>();
        ASSERT_TRUE(link->readDevHandle());
        // The live view as the controller runs it: the receive task on the live interface.
        link->DeleteThread();
        link->SetThreadAVMode(true);
        CamDevCtrl::stopSendFrame = 0;
        link->CreateRecvPacketThread();
        QObject::connect(&view, &AlignmentDlg::sigCamParamSendWait, link.get(), &CamDevCtrl::CamParamSendWait);
    }
    void TearDown() override
    {
        CamDevCtrl::stopSendFrame = 1;
        link.reset();
        t3hid::setBackend(nullptr);
    }

    // The register writes (first copies only) the module took since the last call, as
    // "register=value" in hex, once the next live frame has ended.
    std::vector<std::string> writesAfterNextFrame()
    {
        const size_t before = firstCopies().size();
        link->request_sendframe();
        EXPECT_TRUE(spinUntil([&] { return firstCopies().size() >= before + 5; }));
        spinUntil([] { return false; }, 300);  // nothing more follows
        std::vector<std::string> writes;
        const std::vector<ReceivedCommand> all = firstCopies();
        for (size_t i = before; i < all.size(); ++i) {
            const std::vector<unsigned char>& p = all[i].payload;
            writes.push_back(p.size() < 3 ? "short" : QString::asprintf("%04X=%02X", p[0] | (p[1] << 8), p[2]).toStdString());
        }
        return writes;
    }
    std::vector<ReceivedCommand> firstCopies() const
    {
        std::vector<ReceivedCommand> once;
        for (const ReceivedCommand& c : module->receivedCommands(CMD_IIC_WR))
            if (!c.copy)
                once.push_back(c);
        return once;
    }

    std::shared_ptr<SimulatedBackend> backend;
    std::shared_ptr<SimulatedModule> module;
    std::unique_ptr<CamDevCtrl> link;
    AlignmentDlg view;
};

} // namespace

TEST_F(OlderAlignmentRegisters, StepsZeroFiveAndNineReachTheModuleAsFiveRegisterWrites)
{
    // 0x3508 = gain >> 8, 0x3509 = gain & 0xFF, 0x3500..0x3502 = the exposure's three bytes.
    const struct {
        int step;
        std::vector<std::string> writes;
    } steps[] = {
        {5, {"3508=03", "3509=B4", "3500=01", "3501=80", "3502=00"}},  // 948, 98304: the opening's step
        {0, {"3508=00", "3509=80", "3500=00", "3501=40", "3502=00"}},  // 128, 16384
        {9, {"3508=07", "3509=98", "3500=02", "3501=80", "3502=00"}},  // 1944, 163840
    };
    view.imageDisplay(true);  // the first opening sends the start-up step 5
    view.show();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (s.step != 5)
            view.initDlg(s.step);
        EXPECT_EQ(writesAfterNextFrame(), s.writes);
        const std::map<unsigned short, unsigned char> registers = module->state().registers;
        for (const std::string& w : s.writes) {
            const unsigned short reg = static_cast<unsigned short>(std::stoul(w.substr(0, 4), nullptr, 16));
            ASSERT_EQ(registers.count(reg), 1u) << w;
            EXPECT_EQ(registers.at(reg), std::stoul(w.substr(5), nullptr, 16)) << w;
        }
    }
    EXPECT_TRUE(firstCopies().size() == 15u) << "no write outside a step";
}
