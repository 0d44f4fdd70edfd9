// The real SetupLauncher, run from a scratch folder that holds a copy of it and stand-ins for the
// two setup programs, each of which records its name, working folder and arguments when it runs;
// and beside the real Orlim3Setup, which it starts on the simulated older module.
#include "tests/setup/SetupProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

namespace {

// Generous bound for "ends at once": far below the five seconds of the no-module picture.
const int kEndsAtOnceMs = 3000;
// Loose bounds around the picture's five seconds, wide enough for a loaded machine.
const qint64 kPictureEndsAfterMinMs = 4000;
const qint64 kPictureEndsAfterMaxMs = 9000;
// How long a detached stand-in may take to write its record.
const int kStandInRecordWaitMs = 5000;
// How long the started Orlim3Setup may take to open the module: its 2000 ms start-up wait, then
// the watch's first pass; generous for a loaded machine.
const int kStartedProgramOpensMs = 15000;
// How long it may take to end once it is told to.
const int kProgramEndsMs = 10000;

const char* const kStandInScript =
    "#!/bin/sh\n"
    "printf '%s|%s|%s|%s|%s\\n' \"$(basename \"$0\")\" \"$(pwd -P)\" \"$#\" \"$*\" \\\n"
    "    \"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\" \\\n"
    "    >> \"$(dirname \"$0\")/ran.txt\"\n";

class LauncherFolder {
public:
    // A scratch folder with a copy of the launcher (a copy: Qt finds the program's folder through
    // the resolved executable, so a symlink would point back to the build folder). Its name holds
    // a space, which a command line split on blanks would break. It lies where the setup
    // programs' sandboxes do, as the real Orlim3Setup takes its lock in it.
    explicit LauncherFolder(bool withStandIns)
        : m_dir(setuptest::scratchBase() + "/launcher test-XXXXXX")
    {
        EXPECT_TRUE(m_dir.isValid());
        EXPECT_TRUE(QFile::copy(SETUP_LAUNCHER, launcherPath()));
        if (withStandIns) {
            addStandIn("Orlim3Setup");
            addStandIn("Orlim3eSetup");
        }
    }

    QString launcherPath() const { return m_dir.filePath("SetupLauncher"); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString realPath() const { return QDir(m_dir.path()).canonicalPath(); }

    // The records of the stand-ins that ran, one line each, once `lines` are there or the wait is over.
    QStringList records(int lines) const
    {
        QElapsedTimer waited;
        waited.start();
        QStringList found;
        do {
            QFile file(m_dir.filePath("ran.txt"));
            if (file.open(QIODevice::ReadOnly))
                found = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
            if (found.size() >= lines)
                break;
            QThread::msleep(20);
        } while (waited.elapsed() < kStandInRecordWaitMs);
        return found;
    }

private:
    void addStandIn(const QString& name)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kStandInScript);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir m_dir;
};

struct LauncherRun {
    bool ended = false;
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QString debugOutput;
};

LauncherRun runLauncher(const LauncherFolder& folder, const char* simulatedModule, int waitMs,
                        const QProcessEnvironment& extra = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ORLIM3_SIMULATED_MODULE", simulatedModule);
    env.insert(extra);
    process.setProcessEnvironment(env);
    // Started from elsewhere: the launcher must find its siblings by its own folder.
    process.setWorkingDirectory(QDir::rootPath());

    LauncherRun run;
    QElapsedTimer clock;
    clock.start();
    process.start(folder.launcherPath(), {});
    run.ended = process.waitForFinished(waitMs);
    run.elapsedMs = clock.elapsed();
    if (!run.ended) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.debugOutput = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Whether process pid has ended (gone, or a zombie that nobody reaps) within ms.
bool ended(pid_t pid, int ms)
{
    QElapsedTimer waited;
    waited.start();
    do {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        QFile status(QString("/proc/%1/stat").arg(pid));
        if (status.open(QIODevice::ReadOnly) && status.readAll().contains(") Z "))
            return true;
        QThread::msleep(20);
    } while (waited.elapsed() < ms);
    return false;
}

struct ModuleCase {
    const char* simulatedModule;
    const char* started;
    const char* openedLine;
};

const ModuleCase kModuleCases[] = {
    {"newer", "Orlim3eSetup", "[0x16D0, 0x0F8C] Device["},
    {"older", "Orlim3Setup", "[0x16D0, 0x0DF0] Device["},
    {"both", "Orlim3Setup", "[0x16D0, 0x0DF0] Device["},  // the older module is tried first
};

}  // namespace

TEST(SetupLauncher, StartsTheSetupProgramOfThePluggedInModuleWithNoArgumentsAndEnds)
{
    for (const ModuleCase& c : kModuleCases) {
        SCOPED_TRACE(c.simulatedModule);
        LauncherFolder folder(true);
        const LauncherRun run = runLauncher(folder, c.simulatedModule, kEndsAtOnceMs);
        ASSERT_TRUE(run.ended) << "the launcher shows nothing when a module is found";
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.debugOutput.contains(c.openedLine)) << run.debugOutput.toStdString();
        EXPECT_TRUE(run.debugOutput.contains("] open SUCCESS!!"));
        const QString program = folder.realPath() + "/" + c.started;
        EXPECT_TRUE(run.debugOutput.contains(program)) << "the debug output names what it starts";

        // Name | working folder (the launcher's) | argument count | arguments | standard streams
        // (none of the launcher's, which may be a pipe that closes when it ends).
        const QStringList records = folder.records(1);
        EXPECT_EQ(records,
                  QStringList{QString("%1|%2|0||/dev/null /dev/null /dev/null").arg(c.started, folder.realPath())});
    }
}

TEST(SetupLauncher, WithNoModuleShowsThePictureAndEndsAfterAboutFiveSeconds)
{
    LauncherFolder folder(true);
    const LauncherRun run = runLauncher(folder, "none", 2 * kPictureEndsAfterMaxMs);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(run.elapsedMs, kPictureEndsAfterMinMs);
    EXPECT_LE(run.elapsedMs, kPictureEndsAfterMaxMs);
    EXPECT_TRUE(run.debugOutput.contains("[0x0000, 0x0000] Device[0x0] open FAIL!!")) << run.debugOutput.toStdString();
    EXPECT_TRUE(folder.records(0).isEmpty()) << "no setup program starts without a module";
}

TEST(SetupLauncher, EndsNormallyWhenTheSetupProgramIsMissing)
{
    LauncherFolder folder(false);
    const LauncherRun run = runLauncher(folder, "newer", kEndsAtOnceMs);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
}

// The launcher starts the real Orlim3Setup, which takes the simulated older module (its own, as the
// environment it inherits asks): the module's log shows the program's opening commands.
TEST(SetupLauncher, StartsTheRealOrlim3SetupOnTheOlderModule)
{
    LauncherFolder folder(false);
    ASSERT_TRUE(QFile::copy(ORLIM3_SETUP, folder.path("Orlim3Setup")));
    QProcessEnvironment extra;
    // The started program's lock, settings and module log stay in the scratch folder. Its runtime
    // folder has the wrong permissions, so Qt warns at once: the line goes to the null device the
    // launcher gives it, not to the launcher's stderr, a pipe of this test that closes when the
    // launcher ends and would end the program at that line.
    for (const char* name : {"tmp", "config", "runtime"})
        ASSERT_TRUE(QDir(folder.path(".")).mkpath(name));
    const setuptest::LockKeyClaim lockKey(folder.path("tmp"));
    ASSERT_TRUE(lockKey.held());
    QFile::setPermissions(folder.path("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    extra.insert("TMPDIR", folder.path("tmp"));
    extra.insert("XDG_CONFIG_HOME", folder.path("config"));
    extra.insert("XDG_RUNTIME_DIR", folder.path("runtime"));
    extra.insert("ORLIM3_SIMULATED_LOG", folder.path("commands.log"));
    const LauncherRun run = runLauncher(folder, "older", kEndsAtOnceMs, extra);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.debugOutput.contains(folder.realPath() + "/Orlim3Setup")) << run.debugOutput.toStdString();

    // The 2000 ms start-up wait, then the watch opens the module: tracking off first.
    QElapsedTimer waited;
    waited.start();
    QString stopLine;
    while (stopLine.isEmpty() && waited.elapsed() < kStartedProgramOpensMs) {
        QFile log(folder.path("commands.log"));
        if (log.open(QIODevice::ReadOnly)) {
            for (const QString& line : QString::fromLatin1(log.readAll()).split('\n'))
                if (line.contains(" older ff00 0x1110") && !line.endsWith(" copy"))
                    stopLine = line;
        }
        QThread::msleep(50);
    }
    ASSERT_FALSE(stopLine.isEmpty()) << "Orlim3Setup did not take the module";
    // Detached from the launcher: the test ends it by the process id its module logged.
    const qint64 pid = stopLine.section(' ', 0, 0).toLongLong();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    EXPECT_TRUE(ended(static_cast<pid_t>(pid), kProgramEndsMs));
    // Ended by the signal, it left its lock segment with nobody attached. Taking the lock clears
    // that segment, as a starting program does, and letting it go removes it, so that a later
    // test that claims the same key finds none.
    const setuptest::LockHolder clearing(folder.path("tmp"));
}
