/*
 * Drives one stop-and-wait firmware upload through the states Idle, SendingBlock and
 * WaitingForCompletion. start() resets the counters and calls sendNext(), which reads up to
 * FirmwareBlockMaxData bytes, adds them to the running checksum and sends a block message, or,
 * once the source has ended, the end message with the byte count and file checksum. takeAnswer()
 * filters answers, handleAnswer() accepts or refuses them and advances the block number, and the
 * single-shot wait timer ends the transfer when no answer comes. Every end goes through finish(),
 * which stops both timers, releases the source and emits finished().
 */
#include "tool/logic/FirmwareTransfer.h"

#include "tool/protocol/FirmwareAnswer.h"
#include "tool/protocol/FirmwareMessage.h"
#include "tool/protocol/ToolProtocol.h"

#include "tool/protocol/InputFile.h"

#include <QBuffer>
#include <QFile>

#include <unistd.h>

using namespace ToolProtocol;

FirmwareTransfer::FirmwareTransfer(SendFunction send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
{
    // Single-shot: each send restarts it with the wait that fits its message, so a timeout means
    // the message now in flight went unanswered.
    m_wait.setSingleShot(true);
    m_wait.setTimerType(Qt::PreciseTimer);
    connect(&m_wait, &QTimer::timeout, this, &FirmwareTransfer::noAnswer);
    // Runs only during the completion wait, feeding completionSecond() once a second.
    m_seconds.setInterval(1000);
    m_seconds.setTimerType(Qt::PreciseTimer);
    connect(&m_seconds, &QTimer::timeout, this, &FirmwareTransfer::completionSecondPassed);
}

FirmwareTransfer::~FirmwareTransfer() = default;

// Sets the outcome and reason without emitting finished(): a refused start never ran, and the
// caller learns of it from the false return.
bool FirmwareTransfer::refuseToStart(const QString &reason)
{
    m_outcome = Outcome::ReadError;
    m_error = reason;
    return false;
}

bool FirmwareTransfer::startFile(const QString &macText, const QString &path)
{
    QString error;
    auto file = InputFile::open(path, error);
    if (!file)
        return refuseToStart(QStringLiteral("Cannot open %1: %2").arg(InputFile::displayName(path), error));
    // A terminal is both sequential and a tty; it is refused rather than read as an image.
    if (file->isSequential() && ::isatty(file->handle()))
        return refuseToStart(QStringLiteral("%1 is a terminal: pipe the firmware image in, or name its file")
                                 .arg(InputFile::displayName(path)));
    // A regular file has a size, so it is sent from directly, block by block, without being read
    // whole.
    if (!file->isSequential())
        return start(macText, std::move(file));
    // A pipe tells nothing of its size (and looks empty until its writer has written):
    // the image is read whole, so that nothing is sent before it is known.
    QByteArray image;
    switch (InputFile::readAll(*file, path, MaxStreamedImage, image, error)) {
    case InputFile::Result::Complete:
        break;
    case InputFile::Result::TooLarge:
        return refuseToStart(QStringLiteral("The firmware image from %1 is larger than %2 bytes (16 MiB)")
                                 .arg(InputFile::displayName(path))
                                 .arg(MaxStreamedImage));
    case InputFile::Result::Failed:
        return refuseToStart(error);
    }
    // The whole image in a buffer is not sequential and has a known size, so start() accepts it.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(image);
    buffer->open(QIODevice::ReadOnly);
    return start(macText, std::move(buffer));
}

bool FirmwareTransfer::start(const QString &macText, std::unique_ptr<QIODevice> source)
{
    Q_ASSERT(!isRunning());
    m_error.clear();
    // Reset first, so an earlier transfer's outcome does not linger; refuseToStart() overwrites it
    // on a refusal.
    m_outcome = Outcome::Succeeded;
    if (!source || !source->isReadable())
        return refuseToStart(QStringLiteral("The firmware file cannot be read"));
    // Blocks, count and checksum must be those of the whole image: a source whose size
    // is only known once it has ended is not sent from (startFile() reads one whole first).
    if (source->isSequential())
        return refuseToStart(QStringLiteral("The firmware image has no known size"));
    // Example: a file of 10000000000 bytes would need 11 digits in the end message's count field
    // and is refused.
    if (source->size() > MaxFileSize)
        return refuseToStart(QStringLiteral("The firmware file is too large (%1 bytes; at most %2)")
                                 .arg(source->size())
                                 .arg(MaxFileSize));
    m_source = std::move(source);
    m_macText = macText;
    m_fileSize = m_source->size();
    m_sent = 0;
    m_acknowledged = 0;
    m_blockNumber = 0;
    m_answeredNumbers.clear();
    m_fileChecksum = FirmwareChecksum{};
    m_secondsPassed = 0;
    m_state = State::SendingBlock;
    sendNext();
    return true;
}

void FirmwareTransfer::sendNext()
{
    // A loop rather than recursion: an answer that arrives while its message is still
    // being sent is taken when the send returns, and the next message leaves from here.
    while (isRunning()) {
        QByteArray datagram;
        if (!m_source->atEnd()) {
            QByteArray data;
            // Fills one block across short reads, so only the last block is shorter. Example: with
            // blocks of up to 128 bytes, a 300-byte file goes out as blocks 0, 1 and 2 of 128, 128
            // and 44 bytes.
            while (data.size() < FirmwareBlockMaxData && !m_source->atEnd()) {
                const QByteArray chunk = m_source->read(FirmwareBlockMaxData - data.size());
                // An empty read before the end is an error, not the end of the file, so this loop
                // cannot spin.
                if (chunk.isEmpty()) {
                    finish(Outcome::ReadError,
                           QStringLiteral("Cannot read the firmware file: %1").arg(m_source->errorString()));
                    return;
                }
                data += chunk;
            }
            // The file checksum covers every block's data in order; each block also carries a
            // checksum of its own data.
            m_fileChecksum.add(data);
            m_sent += data.size();
            datagram = FirmwareMessage::block(m_macText, m_blockNumber, data, FirmwareChecksum::of(data)).build();
        } else {
            // The end message carries the block number after the last block, the count of blocks
            // sent: 3 for the 300-byte file above.
            m_source.reset();
            m_state = State::WaitingForCompletion;
            datagram = FirmwareMessage::end(m_macText, m_blockNumber, quint64(m_sent), m_fileChecksum.value()).build();
        }

        // Emptied before each send, so that only an answer arriving during this send is taken
        // after it returns.
        m_answerPending = false;
        m_answer.clear();
        QString error;
        m_inSend = true;
        const bool sent = m_send(datagram, &error);
        m_inSend = false;
        if (!isRunning())
            return; // cancelled from inside the send
        if (!sent) {
            finish(Outcome::SendError, error.isEmpty() ? QStringLiteral("The firmware message could not be sent")
                                                       : error);
            return;
        }
        // The completion wait starts only once the end message has left, and its seconds count
        // from zero.
        if (m_state == State::WaitingForCompletion) {
            m_wait.start(m_completionWaitMs);
            m_secondsPassed = 0;
            m_seconds.start();
            emit waitingForCompletion();
        } else {
            m_wait.start(m_blockWaitMs);
        }
        if (!m_answerPending)
            return; // the answer or the wait's end comes through the event loop
        m_answerPending = false;
        // An answer taken during the send is handled here; after an accepted block the loop sends
        // the next one instead of recursing.
        handleAnswer(m_answer);
        if (m_state != State::SendingBlock)
            return;
    }
}

void FirmwareTransfer::takeAnswer(const QByteArray &datagram)
{
    // One answer per message: while one is already held for the send in progress, later ones are
    // dropped.
    if (!isRunning() || m_answerPending || (datagram.size() >= 2 && datagram[1] != FirmwareReply))
        return;
    if (isDuplicate(datagram))
        return; // a copy of an answer already taken: the message in flight still waits for its own
    if (m_inSend) {
        m_answer = datagram;
        m_answerPending = true;
        return;
    }
    if (!m_wait.isActive())
        return; // nothing waits: the message has not left yet
    handleAnswer(datagram);
    // Only an accepted block leaves the state at SendingBlock; a refusal or a completion answer
    // has already finished the transfer.
    if (m_state == State::SendingBlock)
        sendNext();
}

bool FirmwareTransfer::isDuplicate(const QByteArray &datagram) const
{
    const auto answer = FirmwareAnswer::read(datagram);
    // An answer without a block number is never a duplicate; handleAnswer() ends the transfer on
    // it as unreadable.
    if (!answer || !answer->blockNumber)
        return false;
    // Blocks below the one in flight are acknowledged; an answer naming one of them, or
    // carrying the number of an answer already taken, answers nothing new.
    return *answer->blockNumber < m_blockNumber || m_answeredNumbers.contains(*answer->blockNumber);
}

void FirmwareTransfer::handleAnswer(const QByteArray &datagram)
{
    // Both timers stop first, so no timeout can end a transfer whose answer has been taken.
    m_wait.stop();
    m_seconds.stop();
    const bool completion = m_state == State::WaitingForCompletion;
    const auto answer = FirmwareAnswer::read(datagram);
    if (!answer || !answer->blockNumber) {
        finish(Outcome::UnreadableAnswer);
        return;
    }
    // Recorded before the checks, so a repeat of this answer is dropped by isDuplicate() while the
    // next message waits.
    m_answeredNumbers.insert(*answer->blockNumber);
    if (answer->refuses(m_blockNumber)) {
        finish(completion ? Outcome::CompletionRefused : Outcome::BlockRefused);
        return;
    }
    // Accepted, also when the answer names another block.
    if (completion) {
        finish(Outcome::Succeeded);
        return;
    }
    // Example: once block 0 of 128 bytes is accepted, block 1 is in flight and 128 bytes are
    // reported as acknowledged.
    ++m_blockNumber;
    m_acknowledged = m_sent;
    emit progress(m_acknowledged, m_fileSize);
}

void FirmwareTransfer::completionSecondPassed()
{
    // A tick after the completion wait has ended emits nothing.
    if (m_state == State::WaitingForCompletion)
        emit completionSecond(++m_secondsPassed);
}

void FirmwareTransfer::noAnswer()
{
    if (!isRunning())
        return;
    finish(m_state == State::WaitingForCompletion ? Outcome::NoCompletionAnswer : Outcome::NoBlockAnswer);
}

void FirmwareTransfer::cancel()
{
    if (isRunning())
        finish(Outcome::Cancelled);
}

void FirmwareTransfer::finish(Outcome outcome, const QString &detail)
{
    // Read before the state is reset, so the unreadable-answer text can name the completion
    // answer.
    const bool completion = m_state == State::WaitingForCompletion;
    m_wait.stop();
    m_seconds.stop();
    m_source.reset();
    m_state = State::Idle;
    m_outcome = outcome;
    m_error = detail;
    // A detail given by the caller wins; otherwise the outcome's own words with the block in
    // flight, such as "no answer to block 3".
    if (m_error.isEmpty()) {
        m_error = describe(outcome, m_blockNumber);
        if (outcome == Outcome::UnreadableAnswer && completion)
            m_error = QStringLiteral("the completion answer has no readable block number");
    }
    // Emitted last, with the state already Idle, so a slot may start a new transfer.
    emit finished(outcome);
}

QString FirmwareTransfer::describe(Outcome outcome, quint64 blockNumber)
{
    switch (outcome) {
    case Outcome::Succeeded:
        return {};
    case Outcome::NoBlockAnswer:
        return QStringLiteral("no answer to block %1").arg(blockNumber);
    case Outcome::BlockRefused:
        return QStringLiteral("block %1 refused").arg(blockNumber);
    case Outcome::NoCompletionAnswer:
        return QStringLiteral("no completion answer");
    case Outcome::CompletionRefused:
        return QStringLiteral("completion refused");
    case Outcome::UnreadableAnswer:
        return QStringLiteral("the answer to block %1 has no readable block number").arg(blockNumber);
    case Outcome::ReadError:
        return QStringLiteral("the firmware file cannot be read");
    case Outcome::SendError:
        return QStringLiteral("the firmware message could not be sent");
    case Outcome::Cancelled:
        return QStringLiteral("stopped by the operator");
    }
    // Reached only for a value outside the enumerators.
    return {};
}
