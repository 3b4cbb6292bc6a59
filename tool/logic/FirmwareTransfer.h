#pragma once

#include "tool/protocol/FirmwareChecksum.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

// Sends a firmware file to one device, stop-and-wait, driven by the event loop: each
// block of up to 128 bytes goes out in a firmware block message and the next leaves as
// soon as the device's answer arrives; after the last block the end message carries the
// file size and the checksum over the whole file, and the answer to it says whether the
// device took the upgrade. No message is ever sent twice.
//
// The class knows no socket: it is given a function that sends one datagram, and the
// owner of the socket hands it every firmware answer ('f') through takeAnswer().
class FirmwareTransfer : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Succeeded,
        NoBlockAnswer,      // no answer to a block within the block wait
        BlockRefused,       // the answer carries the block's number and a status other than 0x00
        NoCompletionAnswer, // no answer to the end message within the completion wait
        CompletionRefused,  // the answer carries the end message's number and a status other than 0x00
        UnreadableAnswer,   // the answer's block number is not a decimal number
        ReadError,          // the file could not be read
        SendError,          // a message could not be sent
        Cancelled,
    };

    // Sends one datagram; false with a reason in `error` when it could not.
    using SendFunction = std::function<bool(const QByteArray &datagram, QString *error)>;

    static constexpr int DefaultBlockWaitMs = 4000;
    static constexpr int DefaultCompletionWaitMs = 41000;
    // The end message's count field holds 10 decimal digits.
    static constexpr qint64 MaxFileSize = 9999999999LL;
    // An image from a pipe, a FIFO or a device is read whole before the first block, so
    // that the blocks, the count and the checksum are the image's; firmware images are
    // far smaller than this.
    static constexpr qint64 MaxStreamedImage = 16 * 1024 * 1024;

    explicit FirmwareTransfer(SendFunction send, QObject *parent = nullptr);
    ~FirmwareTransfer() override;

    void setBlockWaitMs(int ms) { m_blockWaitMs = ms; }
    void setCompletionWaitMs(int ms) { m_completionWaitMs = ms; }
    int blockWaitMs() const { return m_blockWaitMs; }
    int completionWaitMs() const { return m_completionWaitMs; }

    // Opens the file read-only ("-": standard input) and sends the first message; false
    // (nothing sent, the reason in errorString()) when the file cannot be opened or read,
    // or is too large. A pipe, FIFO or device is read to its end first (at most
    // MaxStreamedImage bytes); a terminal is refused.
    bool startFile(const QString &macText, const QString &path);
    // The same from any readable device of known size, which the transfer then owns; a
    // sequential device is refused.
    bool start(const QString &macText, std::unique_ptr<QIODevice> source);

    // One firmware answer from the socket. Ignored while no message waits for one, and
    // ignored as a duplicate when it names a block already acknowledged or carries the
    // block number of an answer already taken (a device or network that repeats answers).
    void takeAnswer(const QByteArray &datagram);
    // Stops at once (the window closes): finished(Cancelled), nothing more is sent.
    void cancel();

    // The two timers' handlers, public so that tests call them instead of waiting out the
    // time: the wait for an answer has ended with none (nothing while idle), and one more
    // second of the completion wait has passed.
    void noAnswer();
    void completionSecondPassed();
    // The length of the wait for the answer now in progress; 0 while none is awaited.
    int answerWaitMs() const { return m_wait.isActive() ? m_wait.interval() : 0; }
    // Whether the seconds of the completion wait are being counted.
    bool isCountingSeconds() const { return m_seconds.isActive(); }

    bool isRunning() const { return m_state != State::Idle; }
    bool isWaitingForCompletion() const { return m_state == State::WaitingForCompletion; }
    qint64 fileSize() const { return m_fileSize; }
    qint64 bytesAcknowledged() const { return m_acknowledged; }
    quint64 blockNumber() const { return m_blockNumber; }
    Outcome outcome() const { return m_outcome; }
    // Why the last transfer ended as it did ("no answer to block 3", ...); empty on success.
    QString errorString() const { return m_error; }

    // The operator's words for an outcome, with the block number where one belongs.
    static QString describe(Outcome outcome, quint64 blockNumber);

signals:
    // A block was accepted; `bytes` acknowledged so far.
    void progress(qint64 bytes, qint64 fileSize);
    // The end message has left; the device is finishing.
    void waitingForCompletion();
    // Each whole second of the completion wait, from 1.
    void completionSecond(int seconds);
    void finished(FirmwareTransfer::Outcome outcome);

private:
    enum class State { Idle, SendingBlock, WaitingForCompletion };

    void sendNext();
    void handleAnswer(const QByteArray &datagram);
    bool isDuplicate(const QByteArray &datagram) const;
    void finish(Outcome outcome, const QString &detail = {});
    bool refuseToStart(const QString &reason);

    SendFunction m_send;
    int m_blockWaitMs = DefaultBlockWaitMs;
    int m_completionWaitMs = DefaultCompletionWaitMs;
    QTimer m_wait;
    QTimer m_seconds;
    int m_secondsPassed = 0;

    State m_state = State::Idle;
    std::unique_ptr<QIODevice> m_source;
    QString m_macText;
    qint64 m_fileSize = 0;
    qint64 m_sent = 0;          // bytes read and sent so far
    qint64 m_acknowledged = 0;  // bytes of accepted blocks
    quint64 m_blockNumber = 0;  // the block in flight; after the last, the number of blocks sent
    QSet<quint64> m_answeredNumbers; // block numbers carried by the answers taken so far
    FirmwareChecksum m_fileChecksum;
    Outcome m_outcome = Outcome::Succeeded;
    QString m_error;

    // The answer slot: filled by takeAnswer(), read after each send returns, so an answer
    // that arrives while the send is still on the stack is taken as well.
    bool m_inSend = false;
    bool m_answerPending = false;
    QByteArray m_answer;
};
