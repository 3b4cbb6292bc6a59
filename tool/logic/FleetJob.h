#pragma once

#include "tool/logic/FleetDeviceList.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The work a roll-out does on one device (a firmware upgrade, a configuration written),
// over the single-device exchange classes. It reports its progress and ends once with
// finished(); stop() ends it at once without finished().
class FleetJob : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the work; it may end (finished()) before start() returns.
    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    void progress(qint64 done, qint64 total);
    void finished(bool succeeded, const QString &reason);
};

using FleetJobFactory = std::function<std::unique_ptr<FleetJob>(const FleetDevice &device)>;
