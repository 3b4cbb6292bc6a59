/*
 * Drives a FirmwareTransfer through a fixture whose send function decodes each outgoing message,
 * records it in sent and, by mode, answers it at once, on a later event loop turn, or never. The
 * transfer splits an image into blocks of 128 bytes and sends each only after the previous one is
 * answered. It then sends an end message with the block count, the byte count and the file
 * checksum. The tests check those messages, the progress signals and the outcome each kind of
 * answer leads to. Waits are never slept out: tests call noAnswer() and completionSecondPassed()
 * to play a wait's end. Images come from buffers, files, pipes and an endless device.
 */
#include "tool/logic/FirmwareTransfer.h"

#include "tests/support/TempDir.h"
#include "tool/protocol/FirmwareAnswer.h"
#include "tool/protocol/FirmwareChecksum.h"
#include "tool/protocol/FirmwareMessage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <thread>

#include <unistd.h>

namespace {
const char *const Mac = "00-1A-2B-3C-4D-5E";

// Byte i is (i*37+11) mod 256, so byte 0 is 11 and byte 1 is 48; bytes 128 apart differ by 128, so
// a block read from a wrong offset has other data and another checksum.
QByteArray fileOf(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 37 + 11) & 0xFF));
    return bytes;
}

// The buffer is opened read-only before it is handed over, because start() is given the device by
// move and reads it as it is.
std::unique_ptr<QIODevice> bufferOf(const QByteArray &bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// An answer from the fixture's MAC naming blockNumber; status 0 accepts, and the tests use 0x01 or
// 0x05 to refuse.
QByteArray answer(quint64 blockNumber, quint8 status = 0x00)
{
    return FirmwareAnswer::build(Mac, blockNumber, status);
}

// A device that records what the transfer sends and answers by a rule: synchronously
// (inside the send), through the event loop, or not at all.
class FirmwareTransferTest : public ::testing::Test {
protected:
    // Inline calls takeAnswer while the transfer is still inside its own send call; Later queues
    // the answer with a zero-delay timer; Never leaves every message unanswered.
    enum class Answer { Inline, Later, Never };
    Answer mode = Answer::Later;
    // Given the message just sent, the answer to give (or empty for none).
    std::function<QByteArray(const FirmwareMessage &)> rule = [](const FirmwareMessage &m) {
        return answer(m.blockNumber);
    };
    QList<FirmwareMessage> sent;
    bool sendFails = false;
    // Each copy is delivered separately, in the same mode, so a duplicate can reach the transfer
    // after it has moved on to the next message.
    int copies = 1; // how many times the device sends each answer

    // The transfer's send function: returning false with error filled is a send failure, and a
    // datagram that FirmwareMessage cannot read fails the test but is still reported as sent.
    FirmwareTransfer transfer{[this](const QByteArray &datagram, QString *error) {
        if (sendFails) {
            *error = "Network is unreachable";
            return false;
        }
        const auto message = FirmwareMessage::read(datagram);
        EXPECT_TRUE(message.has_value()) << "not a firmware message";
        if (!message)
            return true;
        sent.append(*message);
        // An empty reply, from Never or from the rule, leaves this one message unanswered; that is
        // how a test makes a single block or the end go silent.
        const QByteArray reply = mode == Answer::Never ? QByteArray() : rule(*message);
        if (reply.isEmpty())
            return true;
        // Later answers go through a timer tied to the transfer, so they arrive after this send
        // has returned, and Qt drops them if the transfer is destroyed first.
        for (int copy = 0; copy < copies; ++copy) {
            if (mode == Answer::Inline)
                transfer.takeAnswer(reply);
            else
                QTimer::singleShot(0, &transfer, [this, reply] { transfer.takeAnswer(reply); });
        }
        return true;
    }};

    // Starts the transfer on file, waits up to five seconds for finished unless it has already
    // fired, and returns the outcome.
    FirmwareTransfer::Outcome run(const QByteArray &file)
    {
        QSignalSpy finished(&transfer, &FirmwareTransfer::finished);
        EXPECT_TRUE(transfer.start(Mac, bufferOf(file)));
        // With inline answers the whole transfer ends inside start(), so the spy already holds
        // finished and a wait would only time out.
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(5000));
        }
        EXPECT_FALSE(transfer.isRunning());
        return transfer.outcome();
    }
};
} // namespace

TEST_F(FirmwareTransferTest, ThreeHundredBytesGoAsThreeBlocksAndTheEndMessage)
{
    // 300 bytes make blocks of 128, 128 and 44 bytes, then an end message numbered 3 with count
    // 300; the same messages are expected whether answers are inline or queued.
    for (const Answer how : {Answer::Later, Answer::Inline}) {
        sent.clear();
        mode = how;
        const QByteArray file = fileOf(300);
        QSignalSpy progress(&transfer, &FirmwareTransfer::progress);
        QSignalSpy waiting(&transfer, &FirmwareTransfer::waitingForCompletion);
        ASSERT_EQ(run(file), FirmwareTransfer::Outcome::Succeeded);
        EXPECT_TRUE(transfer.errorString().isEmpty());

        ASSERT_EQ(sent.size(), 4);
        const int sizes[] = {128, 128, 44};
        int offset = 0;
        for (int b = 0; b < 3; ++b) {
            const QByteArray data = file.mid(offset, sizes[b]);
            // Each block carries its own number, its data and the checksum of that data alone.
            EXPECT_EQ(sent[b], FirmwareMessage::block(Mac, b, data, FirmwareChecksum::of(data))) << "block " << b;
            offset += sizes[b];
        }
        EXPECT_EQ(sent[3], FirmwareMessage::end(Mac, 3, 300, FirmwareChecksum::of(file)));
        // The block checksum starts afresh in every block; the file checksum does not.
        EXPECT_NE(sent[1].checksum, FirmwareChecksum::of(file.left(256)));

        // One progress signal per acknowledged block, with the bytes acknowledged so far (128,
        // 256, 300) and the file size as the second argument.
        ASSERT_EQ(progress.size(), 3);
        EXPECT_EQ(progress[0][0].toLongLong(), 128);
        EXPECT_EQ(progress[1][0].toLongLong(), 256);
        EXPECT_EQ(progress[2][0].toLongLong(), 300);
        EXPECT_EQ(progress[2][1].toLongLong(), 300);
        EXPECT_EQ(waiting.size(), 1);
        EXPECT_EQ(transfer.bytesAcknowledged(), 300);
    }
}

TEST_F(FirmwareTransferTest, AnEmptyFileSendsOnlyTheEndMessage)
{
    QSignalSpy progress(&transfer, &FirmwareTransfer::progress);
    // An empty image has no blocks, so the end message is numbered 0 with count 0 and no progress
    // is reported.
    ASSERT_EQ(run({}), FirmwareTransfer::Outcome::Succeeded);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].kind, FirmwareMessage::End);
    EXPECT_EQ(sent[0].blockNumber, 0u);
    EXPECT_EQ(sent[0].count, 0u);
    EXPECT_EQ(sent[0].checksum, 4294967295u);
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(transfer.bytesAcknowledged(), 0);
}

TEST_F(FirmwareTransferTest, ExactlyTwoFullBlocks)
{
    // 256 bytes fill exactly two blocks with no short third one, so the second block holds 128
    // bytes and the end is numbered 2.
    ASSERT_EQ(run(fileOf(256)), FirmwareTransfer::Outcome::Succeeded);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[1].count, 128u);
    EXPECT_EQ(sent[2], FirmwareMessage::end(Mac, 2, 256, FirmwareChecksum::of(fileOf(256))));
}

TEST_F(FirmwareTransferTest, ASilentBlockFailsAfterTheBlockWaitAndNothingMoreIsSent)
{
    // The rule answers every message except block 1; the short block wait shows that answerWaitMs
    // reports the block wait.
    transfer.setBlockWaitMs(150);
    rule = [](const FirmwareMessage &m) { return m.blockNumber == 1 ? QByteArray() : answer(m.blockNumber); };
    QSignalSpy finished(&transfer, &FirmwareTransfer::finished);
    ASSERT_TRUE(transfer.start(Mac, bufferOf(fileOf(300))));
    // Two sent messages mean block 0 was answered and block 1 has gone out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 2; }, 5000));
    // Block 1 waits the block wait for its answer; its end is played by calling the handler.
    EXPECT_EQ(transfer.answerWaitMs(), 150);
    EXPECT_TRUE(finished.isEmpty()) << "nothing ends before the wait has";
    // noAnswer plays the end of the wait without sleeping; it ends the transfer with NoBlockAnswer
    // and clears the wait. Nothing more is sent, and only block 0's 128 bytes count as
    // acknowledged.
    transfer.noAnswer();
    ASSERT_EQ(finished.size(), 1);
    ASSERT_EQ(transfer.outcome(), FirmwareTransfer::Outcome::NoBlockAnswer);
    EXPECT_FALSE(transfer.isRunning());
    EXPECT_EQ(transfer.answerWaitMs(), 0) << "the wait is over";
    EXPECT_EQ(transfer.errorString(), "no answer to block 1");
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(transfer.bytesAcknowledged(), 128);
}

TEST_F(FirmwareTransferTest, TheWaitsDefaultToFourAndFortyOneSeconds)
{
    EXPECT_EQ(transfer.blockWaitMs(), 4000);
    EXPECT_EQ(transfer.completionWaitMs(), 41000);
}

TEST_F(FirmwareTransferTest, AnswersDecideTheOutcome)
{
    struct Case {
        const char *what;
        std::function<QByteArray(const FirmwareMessage &)> rule;
        FirmwareTransfer::Outcome outcome;
        QString reason;
        int messages;
    };
    // Replaces the eight bytes from offset 8 of an accepting answer to block 0 with field; the
    // cases put a non-decimal or empty block number there.
    const auto bad = [](const QByteArray &field) {
        QByteArray a = answer(0);
        a.replace(8, 8, field);
        return a;
    };
    // An answer naming another block accepts its message whatever its status, so only a matching
    // number with a non-zero status refuses. An unreadable number ends the transfer at the message
    // it answers: for block 2 that is after 3 messages.
    const Case cases[] = {
        {"block 1 refused", [](const FirmwareMessage &m) { return answer(m.blockNumber, m.blockNumber == 1 ? 0x05 : 0); },
         FirmwareTransfer::Outcome::BlockRefused, "block 1 refused", 2},
        {"another block number with a bad status is acceptance",
         [](const FirmwareMessage &m) { return answer(m.blockNumber + 7, 0x01); }, FirmwareTransfer::Outcome::Succeeded,
         "", 4},
        {"end refused",
         [](const FirmwareMessage &m) { return answer(m.blockNumber, m.kind == FirmwareMessage::End ? 0x01 : 0); },
         FirmwareTransfer::Outcome::CompletionRefused, "completion refused", 4},
        {"end answered with another number", [](const FirmwareMessage &m) {
             return m.kind == FirmwareMessage::End ? answer(99, 0x01) : answer(m.blockNumber);
         }, FirmwareTransfer::Outcome::Succeeded, "", 4},
        {"block number not decimal", [&](const FirmwareMessage &m) {
             return m.blockNumber == 2 ? bad(QByteArray("2x") + QByteArray(6, '\0')) : answer(m.blockNumber);
         }, FirmwareTransfer::Outcome::UnreadableAnswer, "the answer to block 2 has no readable block number", 3},
        {"block number empty", [&](const FirmwareMessage &) { return bad(QByteArray(8, '\0')); },
         FirmwareTransfer::Outcome::UnreadableAnswer, "the answer to block 0 has no readable block number", 1},
        {"end answer not decimal", [&](const FirmwareMessage &m) {
             return m.kind == FirmwareMessage::End ? bad("-3" + QByteArray(6, '\0')) : answer(m.blockNumber);
         }, FirmwareTransfer::Outcome::UnreadableAnswer, "the completion answer has no readable block number", 4},
        {"a short answer", [](const FirmwareMessage &) { return QByteArray("\x02" "f0\x03"); },
         FirmwareTransfer::Outcome::UnreadableAnswer, "the answer to block 0 has no readable block number", 1},
    };
    // The fixture's transfer runs every case in turn, each run starting after the previous one has
    // finished.
    for (const auto &c : cases) {
        sent.clear();
        rule = c.rule;
        EXPECT_EQ(run(fileOf(300)), c.outcome) << c.what;
        EXPECT_EQ(transfer.errorString(), c.reason) << c.what;
        EXPECT_EQ(sent.size(), c.messages) << c.what;
    }
}

TEST_F(FirmwareTransferTest, ACopyOfAnAnswerAlreadyTakenIsIgnored)
{
    // A device that sends every answer twice: the second copy of block n's answer must
    // not pass for the answer to block n + 1 or to the end message.
    struct Case {
        const char *what;
        std::function<QByteArray(const FirmwareMessage &)> rule;
        FirmwareTransfer::Outcome outcome;
        int messages;
    };
    // Refusing block 2 stops after 3 messages. In the last case, a copy of block 2's answer names
    // block 9, which would pass as acceptance of the end if taken, so CompletionRefused shows that
    // the copy was ignored.
    const Case cases[] = {
        {"every answer accepted", [](const FirmwareMessage &m) { return answer(m.blockNumber); },
         FirmwareTransfer::Outcome::Succeeded, 4},
        {"end refused",
         [](const FirmwareMessage &m) { return answer(m.blockNumber, m.kind == FirmwareMessage::End ? 0x01 : 0); },
         FirmwareTransfer::Outcome::CompletionRefused, 4},
        {"block 2 refused", [](const FirmwareMessage &m) { return answer(m.blockNumber, m.blockNumber == 2 ? 0x01 : 0); },
         FirmwareTransfer::Outcome::BlockRefused, 3},
        {"answers naming other blocks, end refused", [](const FirmwareMessage &m) {
             return m.kind == FirmwareMessage::End ? answer(m.blockNumber, 0x01) : answer(m.blockNumber + 7);
         }, FirmwareTransfer::Outcome::CompletionRefused, 4},
    };
    copies = 2;
    // Both modes, because inline copies reach the transfer while it is still inside the send that
    // the first copy answered.
    for (const Answer how : {Answer::Later, Answer::Inline}) {
        mode = how;
        for (const auto &c : cases) {
            sent.clear();
            rule = c.rule;
            EXPECT_EQ(run(fileOf(300)), c.outcome) << c.what << (how == Answer::Inline ? " (inline)" : "");
            EXPECT_EQ(sent.size(), c.messages) << c.what;
        }
    }
}

TEST_F(FirmwareTransferTest, NoCompletionAnswerAfterTheCompletionWaitWithSecondsCounted)
{
    // The end message goes unanswered; the 2100 ms completion wait is reported by answerWaitMs but
    // never actually waited out.
    transfer.setCompletionWaitMs(2100);
    rule = [](const FirmwareMessage &m) { return m.kind == FirmwareMessage::End ? QByteArray() : answer(m.blockNumber); };
    QSignalSpy seconds(&transfer, &FirmwareTransfer::completionSecond);
    QSignalSpy finished(&transfer, &FirmwareTransfer::finished);
    ASSERT_TRUE(transfer.start(Mac, bufferOf(fileOf(10))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfer.isWaitingForCompletion(); }, 5000));
    // The completion wait and its seconds are running; both are played by their handlers.
    EXPECT_EQ(transfer.answerWaitMs(), 2100);
    EXPECT_TRUE(transfer.isCountingSeconds());
    // Each call plays one second of the completion wait: completionSecond carries 1, then 2.
    transfer.completionSecondPassed();
    transfer.completionSecondPassed();
    EXPECT_TRUE(finished.isEmpty());
    transfer.noAnswer();
    ASSERT_EQ(finished.size(), 1);
    ASSERT_EQ(transfer.outcome(), FirmwareTransfer::Outcome::NoCompletionAnswer);
    EXPECT_FALSE(transfer.isCountingSeconds()) << "no second is counted after the end";
    // A second played after the end emits nothing, so the spy still holds only two.
    transfer.completionSecondPassed();
    EXPECT_EQ(transfer.errorString(), "no completion answer");
    ASSERT_EQ(seconds.size(), 2);
    EXPECT_EQ(seconds[0][0].toInt(), 1);
    EXPECT_EQ(seconds[1][0].toInt(), 2);
}

TEST_F(FirmwareTransferTest, AFileThatCannotBeOpenedSendsNothing)
{
    TempDir dir;
    // startFile fails before sending anything, with ReadError and a message that holds the path
    // and the system's reason.
    EXPECT_FALSE(transfer.startFile(Mac, dir.path() + "/missing.bin"));
    EXPECT_FALSE(transfer.isRunning());
    EXPECT_EQ(transfer.outcome(), FirmwareTransfer::Outcome::ReadError);
    EXPECT_TRUE(transfer.errorString().contains("missing.bin")) << transfer.errorString().toStdString();
    EXPECT_TRUE(transfer.errorString().contains("No such file")) << transfer.errorString().toStdString();
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(FirmwareTransferTest, AFileOnDiskIsSent)
{
    TempDir dir;
    const QString path = dir.path() + "/qx4702.bin";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fileOf(1000));
    file.close();
    QSignalSpy finished(&transfer, &FirmwareTransfer::finished);
    ASSERT_TRUE(transfer.startFile(Mac, path));
    EXPECT_EQ(transfer.fileSize(), 1000);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(transfer.outcome(), FirmwareTransfer::Outcome::Succeeded);
    ASSERT_EQ(sent.size(), 9); // 7 full blocks, 104 bytes, the end
    EXPECT_EQ(sent.last(), FirmwareMessage::end(Mac, 8, 1000, FirmwareChecksum::of(fileOf(1000))));
}

TEST_F(FirmwareTransferTest, AnImageFromAPipeIsReadWholeBeforeTheFirstBlock)
{
    // A pipe (tolvenic upgrade MAC /dev/stdin, or <(...)) looks empty until it is read:
    // the blocks, the count and the checksum must still be those of the whole image.
    struct Case {
        const char *what;
        QByteArray image;
        bool writtenLater; // by another thread, in three pieces, after the transfer starts reading
    };
    const Case cases[] = {
        {"written before the start", fileOf(300), false},
        {"written while the transfer waits for it", fileOf(1000), true},
        {"an empty pipe", QByteArray(), false},
    };
    for (const auto &c : cases) {
        sent.clear();
        int fds[2];
        // The transfer reads the pipe through /dev/fd; in the later case a writer thread feeds it
        // in three pieces after startFile has begun reading.
        ASSERT_EQ(::pipe(fds), 0);
        const auto writeAll = [fd = fds[1]](const QByteArray &bytes) {
            for (qsizetype done = 0; done < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
        };
        std::thread writer;
        if (c.writtenLater) {
            writer = std::thread([&] {
                const qsizetype third = c.image.size() / 3;
                writeAll(c.image.left(third));
                writeAll(c.image.mid(third, third));
                writeAll(c.image.mid(2 * third));
                ::close(fds[1]);
            });
        } else {
            writeAll(c.image);
            ::close(fds[1]);
        }
        QSignalSpy finished(&transfer, &FirmwareTransfer::finished);
        const bool started = transfer.startFile(Mac, QStringLiteral("/dev/fd/%1").arg(fds[0]));
        if (writer.joinable())
            writer.join();
        ::close(fds[0]);
        ASSERT_TRUE(started) << c.what << ": " << transfer.errorString().toStdString();
        // fileSize equals the whole image right after startFile, so startFile has read the pipe to
        // its end.
        EXPECT_EQ(transfer.fileSize(), c.image.size()) << c.what;
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(5000)) << c.what;
        }
        EXPECT_EQ(transfer.outcome(), FirmwareTransfer::Outcome::Succeeded) << c.what;
        ASSERT_FALSE(sent.isEmpty()) << c.what;
        // Blocks round up: 1000 bytes give (1000+127)/128 = 8 blocks and an end numbered 8; the
        // empty pipe gives 0 blocks and the end alone.
        const quint64 blocks = quint64((c.image.size() + 127) / 128);
        EXPECT_EQ(sent.size(), int(blocks) + 1) << c.what;
        EXPECT_EQ(sent.last(), FirmwareMessage::end(Mac, blocks, quint64(c.image.size()), FirmwareChecksum::of(c.image)))
            << c.what;
    }
}

TEST_F(FirmwareTransferTest, AnEndlessOrSizelessSourceIsRefusedAndNothingIsSent)
{
    // /dev/zero never ends: the read stops past 16 MiB. A sequential device handed over
    // directly has no size to send either.
    EXPECT_FALSE(transfer.startFile(Mac, "/dev/zero"));
    // Reading past the limit fails in the same way as a missing file.
    EXPECT_EQ(transfer.outcome(), FirmwareTransfer::Outcome::ReadError);
    EXPECT_TRUE(transfer.errorString().contains("larger than 16777216 bytes")) << transfer.errorString().toStdString();

    // A pipe opened as a QFile and handed to start() is refused even though its write end is
    // closed and it has already ended, and nothing is sent.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    auto pipe = std::make_unique<QFile>();
    ASSERT_TRUE(pipe->open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_FALSE(transfer.start(Mac, std::move(pipe)));
    EXPECT_EQ(transfer.outcome(), FirmwareTransfer::Outcome::ReadError);
    EXPECT_FALSE(transfer.isRunning());
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(FirmwareTransferTest, ASendErrorEndsTheTransferWithTheReason)
{
    sendFails = true;
    QSignalSpy finished(&transfer, &FirmwareTransfer::finished);
    // start() still returns true: the send failure ends the transfer inside it, and the outcome
    // keeps the error text from the send function.
    EXPECT_TRUE(transfer.start(Mac, bufferOf(fileOf(300))));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(transfer.outcome(), FirmwareTransfer::Outcome::SendError);
    EXPECT_EQ(transfer.errorString(), "Network is unreachable");
}

TEST_F(FirmwareTransferTest, CancelStopsAtOnceAndLateAnswersAreIgnored)
{
    // With no answers the transfer waits after block 0; cancel finishes it at once, and a late
    // answer or a late wait end sends nothing and emits no second finished.
    mode = Answer::Never;
    QSignalSpy finished(&transfer, &FirmwareTransfer::finished);
    ASSERT_TRUE(transfer.start(Mac, bufferOf(fileOf(300))));
    ASSERT_EQ(sent.size(), 1);
    transfer.cancel();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(transfer.outcome(), FirmwareTransfer::Outcome::Cancelled);
    transfer.takeAnswer(answer(0));
    transfer.noAnswer(); // a wait's end that comes late changes nothing either
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(transfer.outcome(), FirmwareTransfer::Outcome::Cancelled);
}

TEST_F(FirmwareTransferTest, ADatagramOfAnotherLetterIsNoAnswer)
{
    mode = Answer::Never;
    transfer.setBlockWaitMs(100);
    QSignalSpy finished(&transfer, &FirmwareTransfer::finished);
    ASSERT_TRUE(transfer.start(Mac, bufferOf(fileOf(300))));
    // Only the second byte changes, to 'g', so the MAC and the block number still match block 0;
    // the letter alone makes it no answer, and the block wait keeps running until noAnswer ends
    // it.
    QByteArray other = answer(0);
    other[1] = 'g';
    transfer.takeAnswer(other);
    EXPECT_TRUE(transfer.isRunning());
    EXPECT_EQ(transfer.answerWaitMs(), 100) << "still waiting for the answer to block 0";
    transfer.noAnswer();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(transfer.outcome(), FirmwareTransfer::Outcome::NoBlockAnswer);
    EXPECT_EQ(sent.size(), 1);
}
