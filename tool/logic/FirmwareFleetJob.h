#pragma once

#include "tool/logic/FirmwareTransfer.h"
#include "tool/logic/FleetJob.h"

class FirmwareAnswerRouter;
class ToolSocket;

// One device's firmware upgrade in a roll-out: the single-device transfer, its messages
// sent to the device's address alone and its answers routed to it by that address. The
// image is shared by every job (read once).
class FirmwareFleetJob : public FleetJob {
    Q_OBJECT
public:
    FirmwareFleetJob(const FleetDevice &device, const QByteArray &image, ToolSocket &socket,
                     FirmwareAnswerRouter &router, int blockWaitMs, int completionWaitMs);
    ~FirmwareFleetJob() override;

    void start() override;
    void stop() override;

    FirmwareTransfer &transfer() { return m_transfer; }

private:
    FleetDevice m_device;
    QByteArray m_image;
    FirmwareAnswerRouter &m_router;
    FirmwareTransfer m_transfer;
};
