// Single-instance lock of the setup program, across real processes.
#include "tests/setup/SetupProcess.h"

#include <gtest/gtest.h>

using namespace setuptest;

namespace {

// Long enough for the 2000 ms start-up wait and the lock test of a started instance.
const int kPastStartupMs = 3500;

}  // namespace

TEST(SingleInstance, SecondStartShowsAlreadyRunningAndExitsOne)
{
    const ProgramSandbox sandbox;

    SetupProcess first(sandbox);
    ASSERT_EQ(first.exitCodeWithin(kPastStartupMs), -1) << "the first instance must keep running";

    SetupProcess second(sandbox);
    EXPECT_EQ(second.exitCodeWithin(kPastStartupMs + 2000), 1);
    EXPECT_EQ(readText(sandbox.path("boxes.txt")), "Orlim3\nOrlim3 is already run.\n");
    EXPECT_EQ(first.exitCodeWithin(0), -1) << "the first instance keeps its lock and runs on";
}

TEST(SingleInstance, LockLeftByACrashedProcessDoesNotRefuseLaterStarts)
{
    const ProgramSandbox sandbox;

    SetupProcess crashed(sandbox);
    ASSERT_EQ(crashed.exitCodeWithin(kPastStartupMs), -1);
    crashed.kill();  // SIGKILL: no destructor releases the segment

    SetupProcess next(sandbox);
    EXPECT_EQ(next.exitCodeWithin(kPastStartupMs), -1) << "a stale lock must not refuse the start";

    SetupProcess third(sandbox);
    EXPECT_EQ(third.exitCodeWithin(kPastStartupMs + 2000), 1) << "the new instance holds the lock";
}

// Qt removes the lock's key file when the last holder lets go, and the next start makes a new one
// whose key could be another sandbox's: the sandbox's key stays its own from start to start.
TEST(SingleInstance, EachLiveSandboxKeepsAKeyOfItsOwn)
{
    const ProgramSandbox first;
    const ProgramSandbox second;
    const long key = first.lockKey();
    ASSERT_GE(key, 0);
    EXPECT_NE(second.lockKey(), key);
    for (int start = 0; start < 2; ++start) {
        const LockHolder holder(first);
        EXPECT_TRUE(holder.held());
    }
    EXPECT_EQ(first.lockKey(), key);
}
