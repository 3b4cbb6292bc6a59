#include "tool/logic/FirmwareAnswerRouter.h"
#include "tool/logic/FirmwareTransfer.h"

#include "tool/protocol/FirmwareAnswer.h"
#include "tool/protocol/FirmwareMessage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QHostAddress>

#include <algorithm>
#include <deque>
#include <random>

namespace {
constexpr int Parallel = 8;

QString macOf(int i) { return QStringLiteral("02-CB-00-00-00-%1").arg(i + 1, 2, 10, QChar('0')); }
QHostAddress addressOf(int i) { return QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1)); }

struct Answer {
    QHostAddress from;
    QByteArray bytes;
};
} // namespace

// Eight answers for each of eight devices arrive in a shuffled order, with strays among
// them: each goes to its own device's route alone.
TEST(FirmwareAnswerRouter, InterleavedAnswersOfEightDevicesReachTheirOwnRouteOnly)
{
    FirmwareAnswerRouter router;
    QList<QByteArray> taken[Parallel];
    for (int i = 0; i < Parallel; ++i)
        router.add(addressOf(i), macOf(i), [&taken, i](const QByteArray &answer) { taken[i].append(answer); });

    std::vector<Answer> answers;
    for (int i = 0; i < Parallel; ++i) {
        for (quint64 block = 0; block < 8; ++block)
            answers.push_back({addressOf(i), FirmwareAnswer::build(macOf(i), block, 0)});
    }
    // Strays: an address no transfer waits on, a device's address with another device's
    // MAC, and a datagram that is no firmware answer.
    answers.push_back({QHostAddress("127.0.9.9"), FirmwareAnswer::build(macOf(0), 3, 0)});
    answers.push_back({addressOf(2), FirmwareAnswer::build(macOf(5), 3, 1)});
    answers.push_back({addressOf(4), QByteArray("\x02g\x03", 3)});
    std::mt19937 random(20261213);
    std::shuffle(answers.begin(), answers.end(), random);
    for (const Answer &a : answers)
        router.take(a.bytes, a.from);

    for (int i = 0; i < Parallel; ++i) {
        ASSERT_EQ(taken[i].size(), 8) << "device " << i + 1;
        for (const QByteArray &answer : taken[i])
            EXPECT_EQ(answer.mid(2, 6), QByteArray::fromHex(macOf(i).remove('-').toLatin1())) << "device " << i + 1;
    }
    EXPECT_EQ(router.unmatched(), 1);
    EXPECT_EQ(router.mismatched(), 1);

    // A device that leaves its MAC out (bytes of nobody in the roll-out) is still heard.
    QByteArray anonymous = FirmwareAnswer::build("00-00-00-00-00-00", 8, 0);
    router.take(anonymous, addressOf(6));
    EXPECT_EQ(taken[6].size(), 9);
    // A route removed hears nothing more.
    router.remove(addressOf(6));
    router.take(anonymous, addressOf(6));
    EXPECT_EQ(taken[6].size(), 9);
    EXPECT_EQ(router.unmatched(), 2);
}

// Eight real transfers in lockstep (the same block numbers in flight at the same time),
// their devices answering in a shuffled order; device 4 refuses block 5. Had any answer
// gone to another transfer, that transfer would have taken the refusal, or moved on
// before its own device answered; instead exactly device 4 fails, at block 5, and every
// other device saw each of its blocks answered by itself.
TEST(FirmwareAnswerRouter, EightTransfersAtOnceEachEndOnItsOwnDevicesAnswers)
{
    const QByteArray image(16 * 128 + 40, 'x');
    FirmwareAnswerRouter router;
    std::deque<Answer> network;
    std::vector<std::unique_ptr<FirmwareTransfer>> transfers;
    std::vector<quint64> nextBlock(Parallel, 0);
    std::vector<bool> ahead(Parallel, false); // a block sent before its device answered the one before
    for (int i = 0; i < Parallel; ++i) {
        transfers.push_back(std::make_unique<FirmwareTransfer>([&, i](const QByteArray &datagram, QString *) {
            const auto message = FirmwareMessage::read(datagram);
            EXPECT_TRUE(message.has_value());
            if (!message)
                return false;
            if (message->kind == FirmwareMessage::Block) {
                if (message->blockNumber != nextBlock[size_t(i)])
                    ahead[size_t(i)] = true;
                const bool refuse = i == 3 && message->blockNumber == 5;
                if (!refuse)
                    nextBlock[size_t(i)] = message->blockNumber + 1;
                network.push_back({addressOf(i), FirmwareAnswer::build(macOf(i), message->blockNumber, refuse ? 1 : 0)});
            } else {
                const bool complete = message->blockNumber == nextBlock[size_t(i)] && message->count == quint64(image.size());
                network.push_back({addressOf(i), FirmwareAnswer::build(macOf(i), message->blockNumber, complete ? 0 : 1)});
            }
            return true;
        }));
        FirmwareTransfer *transfer = transfers.back().get();
        router.add(addressOf(i), macOf(i), [transfer](const QByteArray &answer) { transfer->takeAnswer(answer); });
    }
    for (int i = 0; i < Parallel; ++i) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(image);
        buffer->open(QIODevice::ReadOnly);
        ASSERT_TRUE(transfers[size_t(i)]->start(macOf(i), std::move(buffer)));
    }
    std::mt19937 random(7);
    while (!network.empty()) {
        // Deliver a random one of the answers on the way: they overtake each other.
        std::uniform_int_distribution<size_t> pick(0, network.size() - 1);
        const size_t at = pick(random);
        const Answer answer = network[at];
        network.erase(network.begin() + qsizetype(at));
        router.take(answer.bytes, answer.from);
    }
    for (int i = 0; i < Parallel; ++i) {
        const FirmwareTransfer &t = *transfers[size_t(i)];
        EXPECT_FALSE(t.isRunning()) << "device " << i + 1;
        EXPECT_FALSE(ahead[size_t(i)]) << "device " << i + 1 << " got a block before it answered the one before";
        if (i == 3) {
            EXPECT_EQ(t.outcome(), FirmwareTransfer::Outcome::BlockRefused);
            EXPECT_EQ(t.errorString(), "block 5 refused");
        } else {
            EXPECT_EQ(t.outcome(), FirmwareTransfer::Outcome::Succeeded) << "device " << i + 1 << ": "
                                                                         << t.errorString().toStdString();
        }
    }
    EXPECT_EQ(router.unmatched(), 0);
}
