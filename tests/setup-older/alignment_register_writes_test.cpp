// Orlim3Setup's alignment view wired to the real older controller as the owner wires them, on the
// simulated older module: the controller's watch opens the module, the view opens over the live
// view, and each brightness step, set by the owner or by the user's click on the slider's track,
// reaches the module as its five camera register writes, with the gain and exposure codes of the
// view's tables, at the end of the next live frame.
#include "setup-older/AlignmentDlg.h"
#include "setup/AlignmentDisplay.h"
#include "tests/older-control/OlderControllerRig.h"
#include "tests/support/SliderInput.h"

#include <QSlider>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using oldertest::OlderControllerRig;
using oldertest::spinUntil;
using simulator::ReceivedCommand;

namespace {

class OlderAlignmentRegisters : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&view, &AlignmentDlg::sigCamParamSendWait, &rig.controller(), &T3MainCtrl::CamParamSendWait);
        // As the owner's constructor: the start-up step is queued before the module is opened.
        view.initDlg(5);
        // The watch opens the module; without it every write would be dropped by the closed link.
        ASSERT_TRUE(rig.connect());
    }
    void TearDown() override { stopAlignmentDisplay(rig.controller(), view); }

    // The register writes (first copies only) the module took from the first-copy index `from`
    // on, as "register=value" in hex, once `count` have come and nothing more followed.
    std::vector<std::string> writesFrom(size_t from, size_t count)
    {
        EXPECT_TRUE(spinUntil([&] { return firstCopies().size() >= from + count; }));
        spinUntil([] { return false; }, 300);  // the live view runs on: nothing more follows
        std::vector<std::string> writes;
        const std::vector<ReceivedCommand> all = firstCopies();
        for (size_t i = from; i < all.size(); ++i) {
            const std::vector<unsigned char>& p = all[i].payload;
            writes.push_back(p.size() < 3 ? "short"
                                          : QString::asprintf("%04X=%02X", p[0] | (p[1] << 8), p[2]).toStdString());
        }
        return writes;
    }
    std::vector<ReceivedCommand> firstCopies()
    {
        std::vector<ReceivedCommand> once;
        for (const ReceivedCommand& c : rig.module().receivedCommands(CMD_IIC_WR))
            if (!c.copy)
                once.push_back(c);
        return once;
    }

    OlderControllerRig rig;
    AlignmentDlg view;
};

}  // namespace

TEST_F(OlderAlignmentRegisters, StepsReachTheModuleAsFiveRegisterWrites)
{
    // 0x3508 = gain >> 8, 0x3509 = gain & 0xFF, 0x3500..0x3502 = the exposure's three bytes.
    QSlider* slider = view.findChild<QSlider*>("hSlideAlignmentViewGain");
    ASSERT_NE(slider, nullptr);
    const struct {
        int step;
        std::function<void()> move;  // how the step is reached; none for the start-up step
        std::vector<std::string> writes;
    } steps[] = {
        {5, nullptr, {"3508=03", "3509=B4", "3500=01", "3501=80", "3502=00"}},                   // 948, 98304
        {0, [&] { view.initDlg(0); }, {"3508=00", "3509=80", "3500=00", "3501=40", "3502=00"}},  // 128, 16384
        {1,
         [&] { windowtest::clickTrack(*slider, true); },  // the user clicks the track: 376, 32768
         {"3508=01", "3509=78", "3500=00", "3501=80", "3502=00"}},
        {9, [&] { view.initDlg(9); }, {"3508=07", "3509=98", "3500=02", "3501=80", "3502=00"}},  // 1944, 163840
    };
    // The owner opens the view: the live view first, so the start-up step goes out at the end of
    // the first frame; the view's opening queues its step again for the next one, or replaces the
    // first batch when both came before the first frame ended (a slow machine).
    ASSERT_TRUE(firstCopies().empty()) << "a register write before the first live frame";
    startAlignmentDisplay(rig.controller(), view);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (s.step == 5) {
            std::vector<std::string> twice = s.writes;
            twice.insert(twice.end(), s.writes.begin(), s.writes.end());
            const std::vector<std::string> writes = writesFrom(0, s.writes.size());
            EXPECT_TRUE(writes == s.writes || writes == twice) << testing::PrintToString(writes);
        } else {
            const size_t before = firstCopies().size();
            s.move();
            EXPECT_EQ(slider->value(), s.step);
            EXPECT_EQ(writesFrom(before, s.writes.size()), s.writes);
        }
        const std::map<unsigned short, unsigned char> registers = rig.module().state().registers;
        for (const std::string& w : s.writes) {
            const unsigned short reg = static_cast<unsigned short>(std::stoul(w.substr(0, 4), nullptr, 16));
            ASSERT_EQ(registers.count(reg), 1u) << w;
            EXPECT_EQ(registers.at(reg), std::stoul(w.substr(5), nullptr, 16)) << w;
        }
    }
}
