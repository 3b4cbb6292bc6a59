#pragma once

#include "monitor/core/WindowLinks.h"

#include <QWidget>

// The device configuration window. Created hidden at start-up and registered with
// the engine; it shows a device's configuration once it is opened from a device
// list window. Until then it collects nothing, so the engine passes it nothing.
class TfrmConfiguration final : public QWidget, public ConfigurationLink {
    Q_OBJECT
public:
    explicit TfrmConfiguration(QWidget *parent = nullptr);

    bool collecting() const override { return false; }
    int requestedPort() const override { return 0; }
    void portConfigArrived(const QString &) override {}
    void deviceInfoArrived(const QString &) override {}
};
