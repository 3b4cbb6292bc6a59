#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Writes small state files through the durable writer (temporary file, sync,
// rename) on a thread of its own, so the event loop never waits for a disk. Of
// several contents given for one path before it was written, only the newest is
// written. Failures are told on the owner's thread.
class BackgroundFileWriter : public QObject {
    Q_OBJECT
public:
    explicit BackgroundFileWriter(QObject *parent = nullptr);
    ~BackgroundFileWriter() override; // writes what is still waiting

    void write(const QString &path, const QByteArray &content);
    // The same for a JSON document, which is turned into text on the writer's
    // thread (a large one takes a few milliseconds the event loop need not spend).
    void write(const QString &path, const QJsonDocument &document);
    // Returns once everything given so far is written (or failed).
    void flush();

signals:
    // Told on the owner's thread, in order of the writes.
    void written(const QString &path, bool saved, const QString &error);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    struct Content {
        QByteArray bytes;
        QJsonDocument document; // used when bytes is empty
    };
    void give(const QString &path, Content content);

    QHash<QString, Content> m_waiting;
    quint64 m_given = 0;   // writes handed over so far
    quint64 m_settled = 0; // of those, written or failed (or replaced by a newer one)
    bool m_quit = false;
    std::thread m_thread;
};
