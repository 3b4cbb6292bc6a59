#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Asks a device for the configuration of its ports one after the other: port 1,
// then, once its answer is in, port 2, and so on up to the device's port count. An
// answer that does not come within AnswerTimeoutMs ends the chain. The windows
// that show port configurations drive one each and word their own messages.
class PortConfigurationChain : public QObject {
    Q_OBJECT
public:
    static constexpr int AnswerTimeoutMs = 10000;

    explicit PortConfigurationChain(QObject *parent = nullptr);

    // Queues the request for `port`; false when it could not be queued, which ends
    // the chain (the caller has told the operator).
    std::function<bool(int port)> ask;
    // The port asked for was not answered in time; the chain has ended.
    std::function<void(int port)> unanswered;

    // Starts collecting `count` ports without asking yet (a caller may first ask
    // something else and wait for it with waitForAnswer()).
    void begin(int count);
    // begin(count), then asks for port 1.
    void start(int count);
    // Asks for the next port and waits for its answer; false when it could not be asked.
    bool askNext();
    // Waits (again) up to AnswerTimeoutMs for an answer.
    void waitForAnswer() { answerTimer.start(); }
    // The answer for `port` is in: true when it is the port asked for, and then the
    // next port is asked for, or the chain ends after the last.
    bool answered(int port);
    // Ends the chain; late answers are ignored.
    void stop();

    bool running() const { return m_running; }
    int count() const { return m_count; }
    int received() const { return m_received; }
    // The port asked for (or to be asked for next).
    int askedPort() const { return m_received + 1; }

    // The wait for one answer; its handler is answerTimerTimeout().
    QTimer answerTimer;
    void answerTimerTimeout();

private:
    bool m_running = false;
    int m_count = 0;
    int m_received = 0;
};
