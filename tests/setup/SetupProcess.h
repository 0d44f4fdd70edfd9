#pragma once

// Setup programs started as processes of their own by a test, each kept to folders of the test:
// its temp folder (where the single-instance lock lives) and its settings folder, so that tests
// and engineers running at the same time never share a lock or a settings file.

#include "tests/setup/QStringPrinting.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSharedMemory>
#include <QString>
#include <QTemporaryDir>

namespace setuptest {

// Where the folders of started programs are made: /dev/shm where there is one, else the temp
// folder. A memory file system numbers its files one after another, so the programs' lock keys,
// made from the low bits of a file's inode, do not meet, as they do on ext4, which also hands a
// freed inode out again.
QString scratchBase();

// The folders one or more programs of a test share. The programs started in one sandbox share
// the lock and the settings file, as programs of one user on one machine do.
class ProgramSandbox {
public:
    ProgramSandbox();

    QString tempFolder() const { return path("tmp"); }
    QString configFolder() const { return path("config"); }
    QString settingsPath() const { return configFolder() + "/Orlim3/config.ini"; }
    // A file in the sandbox for what a program reports.
    QString path(const QString& name) const { return m_root.filePath(name); }

    // Writes the settings file (creating its folder); false when that fails.
    bool writeSettings(const QByteArray& bytes) const;
    // The settings file's bytes; empty when it is missing.
    QByteArray settings() const;

private:
    QTemporaryDir m_root;
};

// The single-instance lock of the programs of a sandbox, held as a running setup program holds it.
class LockHolder {
public:
    explicit LockHolder(const ProgramSandbox& sandbox)
        : LockHolder(sandbox.tempFolder())
    {
    }
    // The lock of the programs whose temp folder (TMPDIR) this is.
    explicit LockHolder(const QString& tempFolder);
    bool held() const { return m_memory.isAttached(); }

private:
    QSharedMemory m_memory;
};

// One start of a setup program's test build, on the offscreen platform against no simulated
// module, in English, unless env says otherwise. Message boxes are recorded into the sandbox's
// "boxes.txt" and closed; what a driven scenario reports lands in "report.txt".
class SetupProcess {
public:
    // Orlim3eSetup's test build.
    SetupProcess(const ProgramSandbox& sandbox, const QMap<QString, QString>& env = {});
    // The test build at program (Orlim3Setup's).
    SetupProcess(const QString& program, const ProgramSandbox& sandbox, const QMap<QString, QString>& env = {});
    // Kills the program if it still runs, and then clears the lock segment it left.
    ~SetupProcess();
    SetupProcess(const SetupProcess&) = delete;
    SetupProcess& operator=(const SetupProcess&) = delete;

    // Exit code once it ended within the time, -1 while it still runs, -2 after a crash.
    int exitCodeWithin(int ms);
    // SIGKILL, as a crash: its lock segment stays for the next start to clear.
    void kill();
    // What the process wrote to stdout and stderr so far.
    QString output();

private:
    QProcess m_process;
    QString m_tempFolder;  // its TMPDIR, where its lock's key file lies
    QByteArray m_output;
};

// The whole text of a file; empty when it cannot be read.
QString readText(const QString& path);
// "key=value" lines of a report file.
QMap<QString, QString> readReport(const QString& path);
// The simulated module's state file object under key ("newer"); empty when missing.
QJsonObject readModuleState(const QString& path, const QString& key);
// The reports with this code that the simulated module's command log at path
// (ORLIM3_SIMULATED_LOG) holds, the older module's second copies left out.
int loggedReports(const QString& path, unsigned code);

}  // namespace setuptest
