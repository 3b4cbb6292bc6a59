/*
 * Wraps one FirmwareTransfer for a roll-out: its messages go to the device's address alone, the
 * router hands it that address's answers while it runs, and its outcome becomes the job's
 * finished(ok, reason). The route is added in start() and removed on every end: the transfer's
 * finish, a failed start, stop() and the destructor.
 */
#include "tool/logic/FirmwareFleetJob.h"

#include "tool/logic/FirmwareAnswerRouter.h"
#include "tool/logic/FirmwareOverSocket.h"

#include <QBuffer>

FirmwareFleetJob::FirmwareFleetJob(const FleetDevice &device, const QByteArray &image, ToolSocket &socket,
                                   FirmwareAnswerRouter &router, int blockWaitMs, int completionWaitMs)
    : m_device(device)
    , m_image(image)
    , m_router(router)
    , m_transfer(FirmwareOverSocket::sendTo(socket, device.address))
{
    m_transfer.setBlockWaitMs(blockWaitMs);
    m_transfer.setCompletionWaitMs(completionWaitMs);
    connect(&m_transfer, &FirmwareTransfer::progress, this, &FleetJob::progress);
    connect(&m_transfer, &FirmwareTransfer::finished, this, [this](FirmwareTransfer::Outcome outcome) {
        m_router.remove(m_device.address);
        // stop() cancels the transfer, and a cancelled transfer makes the job emit nothing here.
        if (outcome != FirmwareTransfer::Outcome::Cancelled)
            emit finished(outcome == FirmwareTransfer::Outcome::Succeeded, m_transfer.errorString());
    });
}

FirmwareFleetJob::~FirmwareFleetJob()
{
    m_router.remove(m_device.address);
}

void FirmwareFleetJob::start()
{
    m_router.add(m_device.address, m_device.mac, [this](const QByteArray &answer) { m_transfer.takeAnswer(answer); });
    emit progress(0, m_image.size());
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(m_image); // shared, not copied
    buffer->open(QIODevice::ReadOnly);
    // A refused start emits no finished() from the transfer, so the job reports the failure
    // itself.
    if (!m_transfer.start(m_device.mac, std::move(buffer))) {
        m_router.remove(m_device.address);
        emit finished(false, m_transfer.errorString());
    }
}

void FirmwareFleetJob::stop()
{
    m_transfer.cancel();
    m_router.remove(m_device.address);
}
