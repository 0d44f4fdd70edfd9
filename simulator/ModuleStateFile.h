#pragma once

#include <QJsonObject>
#include <QString>

#include <mutex>

namespace simulator {

// A JSON file that shows what the simulated modules hold, for testers and tests: one object per
// module under its key ("newer", "older"), the whole file rewritten whenever an object changes.
// Each write replaces the file in one step (a temporary file renamed over it), so a reader never
// sees half a file. Shared by the modules of one backend; every function may be called from any
// thread.
class ModuleStateFile {
public:
    explicit ModuleStateFile(QString path);

    // Sets the object under key and writes the file when that changed it. False when the file
    // could not be written (one warning line the first time); the next change tries again.
    bool publish(const QString& key, const QJsonObject& object);
    const QString& path() const { return m_path; }

private:
    const QString m_path;
    std::mutex m_mutex;  // guards m_document and m_warned
    QJsonObject m_document;
    bool m_warned = false;
};

}  // namespace simulator
