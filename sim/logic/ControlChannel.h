#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

// Reads command lines from a file descriptor (standard input in the program) without
// blocking the event loop. The end of the input only stops the reading.
class ControlChannel : public QObject {
    Q_OBJECT
public:
    explicit ControlChannel(int fd, QObject *parent = nullptr);

    // Reads what is available now; called by the notifier, public for tests.
    void readAvailable();
    bool isOpen() const { return m_notifier.isEnabled(); }

signals:
    void lineReceived(const QString &line);

private:
    int m_fd;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};
