/*
 * Compares a published object with the copy in memory and, when they differ, rewrites the whole
 * document while holding the lock. The file itself is never read back.
 */
#include "simulator/ModuleStateFile.h"

#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>
#include <utility>

namespace simulator {

ModuleStateFile::ModuleStateFile(QString path)
    : m_path(std::move(path))
{
}

bool ModuleStateFile::publish(const QString& key, const QJsonObject& object)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A key not yet present gives an undefined value, which differs even from an empty object, so
    // a first publish writes.
    if (m_document.value(key) == object)
        return true;
    m_document.insert(key, object);
    QSaveFile file(m_path);
    const bool written = file.open(QIODevice::WriteOnly)
                         && file.write(QJsonDocument(m_document).toJson(QJsonDocument::Indented)) >= 0 && file.commit();
    if (!written) {
        // Forgotten, so that the next change writes the whole file again.
        m_document.remove(key);
        if (!m_warned)
            std::fprintf(stderr, "the simulated module cannot write its state to %s\n", qPrintable(m_path));
        m_warned = true;
    }
    return written;
}

}  // namespace simulator
