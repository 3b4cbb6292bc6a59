/*
 * Hands file contents to a worker thread that writes them with TextFile's atomic write. Each
 * outcome is reported through the written signal, queued to this object's thread. write() stores
 * content under the mutex in a map keyed by path, so newer content replaces content the worker has
 * not yet taken. The worker takes the whole map at once and writes it with the mutex released. The
 * counters given and settled let flush() wait for everything handed over so far.
 */
#include "monitor/alarms/BackgroundFileWriter.h"

#include "common/TextFile.h"

#include <QMetaObject>

BackgroundFileWriter::BackgroundFileWriter(QObject *parent) : QObject(parent), m_thread([this] { work(); }) {}

BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // The worker returns only once the map is empty, so this join waits until every waiting file
    // is written.
    m_thread.join();
}

void BackgroundFileWriter::write(const QString &path, const QByteArray &content) { give(path, {content, {}}); }

void BackgroundFileWriter::write(const QString &path, const QJsonDocument &document) { give(path, {{}, document}); }

void BackgroundFileWriter::give(const QString &path, Content content)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting.contains(path))
            ++m_settled; // the older content is never written
        m_waiting.insert(path, std::move(content));
        ++m_given;
    }
    m_wake.notify_all();
}

void BackgroundFileWriter::flush()
{
    std::unique_lock lock(m_mutex);
    const quint64 target = m_given;
    m_done.wait(lock, [&] { return m_settled >= target; });
}

void BackgroundFileWriter::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || !m_waiting.isEmpty(); });
        if (m_waiting.isEmpty())
            return; // asked to quit with nothing left
        // Swapping in an empty map lets write() keep adding while this batch is written unlocked.
        const QHash<QString, Content> batch = std::exchange(m_waiting, {});
        lock.unlock();
        for (auto it = batch.begin(); it != batch.end(); ++it) {
            QString error;
            // Content whose bytes are empty is taken from the document and turned into indented
            // JSON here.
            const QByteArray bytes = it.value().bytes.isEmpty() ? it.value().document.toJson(QJsonDocument::Indented) : it.value().bytes;
            const bool saved = TextFile::ensureParentFolder(it.key()) && TextFile::writeBytesAtomic(it.key(), bytes, &error);
            // The failure carries no reason when ensureParentFolder fails, because
            // writeBytesAtomic is then never called.
            if (!saved && error.isEmpty())
                error = QStringLiteral("cannot create its folder");
            QMetaObject::invokeMethod(
                this, [this, path = it.key(), saved, error] { emit written(path, saved, error); }, Qt::QueuedConnection);
        }
        lock.lock();
        m_settled += quint64(batch.size());
        m_done.notify_all();
    }
}
