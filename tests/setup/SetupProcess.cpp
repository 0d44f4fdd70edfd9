#include "tests/setup/SetupProcess.h"

#include "setup/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace setuptest {

QString scratchBase()
{
    const QFileInfo memory("/dev/shm");
    return memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
}

ProgramSandbox::ProgramSandbox()
    : m_root(scratchBase() + "/orlim3-sandbox-XXXXXX")
{
    QDir(m_root.path()).mkpath("tmp");
    QDir(m_root.path()).mkpath("config");
    // Qt wants a runtime folder that only its user may enter.
    QDir(m_root.path()).mkpath("runtime");
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    // The segment's name is made from the temp folder when the key is set.
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tempFolder.toLocal8Bit());
    m_memory.setKey(kInstanceLockKey);
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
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
    // letting it go removes it, so that no later start meets it under a key made from a reused
    // inode; a program still running in the sandbox keeps its own.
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
