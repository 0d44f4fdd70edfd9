// The plug switch of the simulated modules: what a plug file says, and the modules following it
// from the start on, with one warning for a file that says neither.
#include "simulator/PlugFile.h"

#include "simulator/SimulatedBackend.h"
#include "simulator/SimulatedModule.h"
#include "tests/support/ScopedVariable.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

using namespace simulator;
using testsupport::ScopedVariable;

namespace {

// Longest wait for the poller to follow a change, ms; it looks every PlugFile::kPollMs. Reaching
// it fails the test, it does not time it.
constexpr int kPatienceMs = 5000;

// GoogleTest builds a new fixture for each test, so every test works in its own temporary folder,
// which QTemporaryDir deletes when the fixture goes. The short file names can therefore repeat
// from test to test.
class PlugFileTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return m_folder.filePath(name).toStdString(); }
    // Writes text to the plug file (replacing it) and returns its path.
    std::string write(const std::string& text, const char* name = "plug") const
    {
        // The stream is a temporary that ends with this statement, so the text is flushed and the
        // file closed before the path is handed back.
        std::ofstream(path(name), std::ios::trunc) << text;
        return path(name);
    }

    QTemporaryDir m_folder;
};

// Looks every 5 ms, up to 1000 times, and returns as soon as the module has the wanted state, so a
// passing check costs only as long as the poller takes. The look after the loop covers a change
// during the last sleep.
bool becomes(const SimulatedModule& module, bool plugged)
{
    for (int waited = 0; waited < kPatienceMs; waited += 5) {
        if (module.plugged() == plugged)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return module.plugged() == plugged;
}

}  // namespace

TEST_F(PlugFileTest, ReadsTheDigitAndRefusesEverythingElseWithoutBlocking)
{
    // Nobody ever writes to this FIFO. A reader that opened it in the ordinary blocking way would
    // wait for a writer and hang the test.
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        PlugReading reading;
    };
    // All files are written before the first is read, so each needs a name of its own. Blanks
    // around the digit are accepted, but "01" is not, although its number is 1, and neither is a 0
    // behind 40 blanks. The device never reaches an end, so the read has to be bounded.
    const Case cases[] = {
        {"1", write("1"), PlugReading::Plugged},
        {"1 with a line end", write("1\n", "one"), PlugReading::Plugged},
        {"0 with blanks", write(" 0\r\n", "zero"), PlugReading::Unplugged},
        {"no file", path("missing"), PlugReading::Plugged},
        {"empty", write("", "empty"), PlugReading::Unchanged},
        {"another digit", write("2", "two"), PlugReading::Invalid},
        {"two digits", write("01", "digits"), PlugReading::Invalid},
        {"a word", write("off", "word"), PlugReading::Invalid},
        {"0 after many blanks", write(std::string(40, ' ') + "0", "long"), PlugReading::Invalid},
        {"folder", m_folder.path().toStdString(), PlugReading::Invalid},
        {"FIFO", fifo, PlugReading::Invalid},
        {"device", "/dev/zero", PlugReading::Invalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readPlugFile(c.path), c.reading) << c.name;
}

TEST_F(PlugFileTest, TheModulesFollowTheFileFromTheStart)
{
    auto newer = std::make_shared<SimulatedModule>(ModuleGeneration::Newer, "plug-newer");
    auto older = std::make_shared<SimulatedModule>(ModuleGeneration::Older, "plug-older");
    const std::string plug = write("0\n");
    {
        // Both modules are checked right after construction, with no waiting: the constructor
        // itself has to apply the file before it returns. The enclosing block ends the following
        // by destroying this object.
        const PlugFile file(plug, {newer, older});
        EXPECT_FALSE(newer->plugged()) << "unplugged before the first look of a program";
        EXPECT_FALSE(older->plugged());

        write("1\n");
        EXPECT_TRUE(becomes(*newer, true));
        EXPECT_TRUE(becomes(*older, true));
        write("0");
        EXPECT_TRUE(becomes(*newer, false));
        EXPECT_TRUE(becomes(*older, false));
        // The modules are unplugged at this point, so removing the file causes a visible change.
        // The write after it shows that a file created anew under the same path is followed again.
        ASSERT_EQ(std::remove(plug.c_str()), 0);
        EXPECT_TRUE(becomes(*newer, true)) << "no file: plugged in";
        write("0");
        EXPECT_TRUE(becomes(*newer, false));
    }
    write("1");
    // An absent change cannot be awaited, so the test gives a poller that was still running ten
    // periods in which to act on the 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * PlugFile::kPollMs));
    EXPECT_FALSE(newer->plugged()) << "a module stays as it is once the file is no longer followed";
}

TEST_F(PlugFileTest, AFileThatSaysNeitherKeepsThemPluggedInWithOneWarning)
{
    auto module = std::make_shared<SimulatedModule>(ModuleGeneration::Newer, "plug-invalid");
    const std::string plug = write("0");
    // Capturing starts before the PlugFile exists and ends after it is destroyed, so no warning
    // falls outside it.
    testing::internal::CaptureStderr();
    {
        const PlugFile file(plug, {module});
        ASSERT_FALSE(module->plugged());
        // Starting from unplugged makes the effect visible: a wrong text plugs the module in,
        // while an empty file would leave it as it is.
        write("unplugged");
        EXPECT_TRUE(becomes(*module, true));
        // Many polls of the same text.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * PlugFile::kPollMs));
        // A valid text ends the first spell. The same wrong text afterwards warns again, which
        // makes two lines in all, however many polls saw it.
        write("0");
        EXPECT_TRUE(becomes(*module, false)) << "the switch works again";
        write("unplugged");
        EXPECT_TRUE(becomes(*module, true));
    }
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 2) << "one per spell of a wrong text: " << warnings;
    EXPECT_NE(warnings.find(kPlugFileVariable), std::string::npos) << warnings;
}

TEST_F(PlugFileTest, TheSelectedModulesFollowTheFileTheEnvironmentNames)
{
    const std::string plug = write("0");
    // Set before the backend is built, because building it is what starts the following of the
    // named file.
    const ScopedVariable variable(kPlugFileVariable, QByteArray::fromStdString(plug));
    std::shared_ptr<SimulatedBackend> backend = backendForSelection("both");
    ASSERT_EQ(backend->modules().size(), 2u);
    EXPECT_TRUE(backend->enumerate(0, 0).empty()) << "nothing listed while the file holds 0";
    write("1");
    // Each module is awaited before the count, since they need not switch at the same moment. Two
    // modules with two interfaces each then give four entries.
    for (const std::shared_ptr<SimulatedModule>& module : backend->modules())
        EXPECT_TRUE(becomes(*module, true));
    EXPECT_EQ(backend->enumerate(0, 0).size(), 4u);
}
