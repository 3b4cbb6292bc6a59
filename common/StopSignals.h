#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT, SIGTERM, SIGHUP and SIGQUIT into a Qt signal on the event loop, so the
// program shuts down through its normal sequence (files saved, logs closed).
//
// Each instance owns a socket pair; the signal handler writes one byte into the pair
// of the newest instance alive. When an instance goes, its pair is closed and the
// signals reach the one before it; when the last goes, the signals get back the
// handling they had before the first came.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested();

private:
    int m_pair[2] = {-1, -1}; // [0] written by the handler, [1] read on the event loop
    QSocketNotifier *m_notifier = nullptr;
};
