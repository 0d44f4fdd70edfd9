// Single-instance lock of the setup program, across real processes.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

// Long enough for the 2000 ms start-up wait and the lock test of a started instance.
const int kPastStartupMs = 3500;

class SetupProcess {
public:
    explicit SetupProcess(const QString& boxLog)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORLIM3_SIMULATED_MODULE", "none");
        env.insert("LANG", "en_US.UTF-8");
        env.insert("LC_ALL", "en_US.UTF-8");
        env.insert("ORLIM3_TEST_BOX_LOG", boxLog);
        m_process.setProcessEnvironment(env);
        m_process.start(SETUP_PROBE, {});
        m_process.waitForStarted();
    }
    ~SetupProcess() { kill(); }

    // Exit code once it ended within the time, or -1 while it still runs.
    int exitCodeWithin(int ms)
    {
        if (!m_process.waitForFinished(ms))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
};

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(SingleInstance, SecondStartShowsAlreadyRunningAndExitsOne)
{
    QTemporaryDir dir;
    const QString boxLog = dir.filePath("boxes.txt");

    SetupProcess first(boxLog);
    ASSERT_EQ(first.exitCodeWithin(kPastStartupMs), -1) << "the first instance must keep running";

    SetupProcess second(boxLog);
    EXPECT_EQ(second.exitCodeWithin(kPastStartupMs + 2000), 1);
    EXPECT_EQ(readAll(boxLog), "Orlim3\nOrlim3 is already run.\n");
    EXPECT_EQ(first.exitCodeWithin(0), -1) << "the first instance keeps its lock and runs on";
}

TEST(SingleInstance, LockLeftByACrashedProcessDoesNotRefuseLaterStarts)
{
    QTemporaryDir dir;
    const QString boxLog = dir.filePath("boxes.txt");

    SetupProcess crashed(boxLog);
    ASSERT_EQ(crashed.exitCodeWithin(kPastStartupMs), -1);
    crashed.kill();  // SIGKILL: no destructor releases the segment

    SetupProcess next(boxLog);
    EXPECT_EQ(next.exitCodeWithin(kPastStartupMs), -1) << "a stale lock must not refuse the start";

    SetupProcess third(boxLog);
    EXPECT_EQ(third.exitCodeWithin(kPastStartupMs + 2000), 1) << "the new instance holds the lock";
}
