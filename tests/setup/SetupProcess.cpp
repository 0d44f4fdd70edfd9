#include "tests/setup/SetupProcess.h"

#include "setup/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setuptest {

namespace {

// Folders tried for a sandbox's key before it gives up: on a memory file system each new folder
// has the next inode number, so the second is already another key.
constexpr int kKeyCandidates = 64;

// The lock's key file of the programs whose temp folder this is, as Qt names it: in the folder
// that TMPDIR names when the key is set, which must exist by then.
QString lockKeyPath(const QString& tempFolder)
{
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tempFolder.toLocal8Bit());
    QSharedMemory memory;
    memory.setKey(kInstanceLockKey);
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    return memory.nativeKey();
}

// The bits of a file's System V key (ftok) that differ between files of one machine: the low 8
// bits of its device and the low 16 of its inode; -1 when the file is missing.
off_t keyBits(const QString& path)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<off_t>(((st.st_dev & 0xffu) << 16) | (st.st_ino & 0xffffu));
}

// Locks byte `at` of the open file for this open file (not for the process: two sandboxes of
// one test exclude each other too); false when another holds it.
bool lockByte(int fd, off_t at)
{
    struct flock byte {};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = at;
    byte.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &byte) == 0;
}

}  // namespace

QString scratchBase()
{
    const QFileInfo memory("/dev/shm");
    return memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
}

LockKeyClaim::LockKeyClaim(const QString& tempFolder)
{
    QDir folder(tempFolder);
    folder.mkpath(".");
    const QString keyPath = lockKeyPath(tempFolder);
    const int claims = open(QFile::encodeName(scratchBase() + "/orlim3-sandbox-lock-keys").constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Rejected candidates stay until a key is found, so that none of their inodes comes back.
    QStringList rejected;
    for (int n = 0; claims >= 0 && n < kKeyCandidates && m_claims < 0; ++n) {
        const QString candidate = QStringLiteral("lock-key-%1").arg(n);
        if (!folder.mkpath(candidate))
            break;
        const off_t bits = keyBits(folder.filePath(candidate));
        if (bits < 0 || !lockByte(claims, bits)) {
            rejected << candidate;
            continue;
        }
        if (!folder.rename(candidate, keyPath))
            break;
        m_claims = claims;
    }
    for (const QString& candidate : rejected)
        folder.rmdir(candidate);
    if (m_claims < 0) {
        ADD_FAILURE() << "no lock key of its own for " << tempFolder.toStdString();
        if (claims >= 0)
            close(claims);
    }
}

LockKeyClaim::~LockKeyClaim()
{
    if (m_claims >= 0)
        close(m_claims);
}

ProgramSandbox::ProgramSandbox()
    : m_root(scratchBase() + "/orlim3-sandbox-XXXXXX")
    , m_lockKey(tempFolder())
{
    QDir(m_root.path()).mkpath("config");
    // Qt wants a runtime folder that only its user may enter.
    QDir(m_root.path()).mkpath("runtime");
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

long ProgramSandbox::lockKey() const
{
    return static_cast<long>(keyBits(lockKeyPath(tempFolder())));
}

bool ProgramSandbox::writeSettings(const QByteArray& bytes) const
{
    QDir().mkpath(QFileInfo(settingsPath()).path());
    QFile file(settingsPath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ProgramSandbox::settings() const
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LockHolder::LockHolder(const QString& tempFolder)
{
    m_memory.setNativeKey(lockKeyPath(tempFolder));
    takeInstanceLock(m_memory);
}

SetupProcess::SetupProcess(const ProgramSandbox& sandbox, const QMap<QString, QString>& env)
    : SetupProcess(QStringLiteral(SETUP_PROBE), sandbox, env)
{
}

SetupProcess::SetupProcess(const QString& program, const ProgramSandbox& sandbox, const QMap<QString, QString>& env)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ORLIM3_SIMULATED_MODULE", "none");
    environment.insert("LANG", "en_US.UTF-8");
    environment.insert("LC_ALL", "en_US.UTF-8");
    environment.insert("TMPDIR", sandbox.tempFolder());
    environment.insert("XDG_CONFIG_HOME", sandbox.configFolder());
    environment.insert("XDG_RUNTIME_DIR", sandbox.path("runtime"));
    environment.insert("ORLIM3_TEST_BOX_LOG", sandbox.path("boxes.txt"));
    environment.insert("ORLIM3_TEST_REPORT", sandbox.path("report.txt"));
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    m_process.setProcessEnvironment(environment);
    m_tempFolder = environment.value("TMPDIR");
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, {});
    m_process.waitForStarted();
}

SetupProcess::~SetupProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    kill();
    // Killed, the program left its lock segment with nobody attached. Taking the lock clears it and
    // letting it go removes it, so that it does not outlive the sandbox and meet a later one that
    // claims the same key; a program still running in the sandbox keeps its own.
    const LockHolder clearing(m_tempFolder);
}

int SetupProcess::exitCodeWithin(int ms)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(ms))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
}

void SetupProcess::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString SetupProcess::output()
{
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QMap<QString, QString> readReport(const QString& path)
{
    QMap<QString, QString> report;
    for (const QString& line : readText(path).split('\n', Qt::SkipEmptyParts)) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            report.insert(line.left(equals), line.mid(equals + 1));
    }
    return report;
}

int loggedReports(const QString& path, unsigned code)
{
    const QString ending = QString::asprintf(" 0x%04X", code);
    int count = 0;
    for (const QString& line : readText(path).split('\n'))
        count += line.endsWith(ending) ? 1 : 0;
    return count;
}

QJsonObject readModuleState(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(key).toObject();
}

}  // namespace setuptest
