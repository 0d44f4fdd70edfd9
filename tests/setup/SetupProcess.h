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

#include <utility>

namespace setuptest {

// Where the folders of started programs are made: /dev/shm where there is one, else the temp
// folder.
QString scratchBase();

// The single-instance lock's key of the programs whose temp folder this is: fixed while the
// object lives, and unlike the key of any other live object, in any process. The programs' lock
// is a System V segment keyed by the low bits of the inode of a file that Qt makes in the temp
// folder when missing and removes when the last holder lets go, so the keys of two folders of one
// file system can meet. This object puts a folder at that path, which Qt takes as it finds it and
// cannot remove, with an inode whose key bits no other live object claims: each holds a lock on
// the byte of its key in one file that all share.
class LockKeyClaim {
public:
    explicit LockKeyClaim(const QString& tempFolder);
    ~LockKeyClaim();
    // The claim moves with the object (the sandbox's folders do not move).
    LockKeyClaim(LockKeyClaim&& other) noexcept
        : m_claims(std::exchange(other.m_claims, -1))
    {
    }
    LockKeyClaim(const LockKeyClaim&) = delete;
    LockKeyClaim& operator=(const LockKeyClaim&) = delete;

    // False when the key could not be fixed or claimed (the calling test has failed then).
    bool held() const { return m_claims >= 0; }

private:
    int m_claims = -1;  // the shared file of claims, with this object's byte locked
};

// The folders one or more programs of a test share. The programs started in one sandbox share
// the lock and the settings file, as programs of one user on one machine do; programs of two
// live sandboxes never share a lock.
class ProgramSandbox {
public:
    ProgramSandbox();

    QString tempFolder() const { return path("tmp"); }
    QString configFolder() const { return path("config"); }
    QString settingsPath() const { return configFolder() + "/Orlim3/config.ini"; }
    // The bits of its programs' lock key that tell it from another sandbox's; -1 when the key
    // file is missing.
    long lockKey() const;
    // A file in the sandbox for what a program reports.
    QString path(const QString& name) const { return m_root.filePath(name); }

    // Writes the settings file (creating its folder); false when that fails.
    bool writeSettings(const QByteArray& bytes) const;
    // The settings file's bytes; empty when it is missing.
    QByteArray settings() const;

private:
    QTemporaryDir m_root;
    LockKeyClaim m_lockKey;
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
