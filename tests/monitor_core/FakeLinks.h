/*
 * Three recording implementations of the engine's window links. Each getter returns a public field
 * the test sets beforehand, and each notification appends to a public list or bumps a counter the
 * test reads afterwards. None of them checks call order or arguments, so a test drives the engine
 * first and then compares what was recorded.
 */
#pragma once

#include "monitor/core/WindowLinks.h"

#include <QList>
#include <QStringList>

// Stand-ins for the windows the engine talks to; they record what they were told.
class FakeStatistics final : public StatisticsLink {
public:
    QString macText;
    bool waiting = false;
    QString captionText;
    bool minimized = false;
    QList<int> portsArrived;
    QStringList failed;
    int closeRequests = 0;
    int restores = 0;

    QString mac() const override { return macText; }
    bool collectingDetails() const override { return waiting; }
    void portConfigArrived(int port) override { portsArrived << port; }
    void deviceFailed(const QString &mac) override { failed << mac; }
    QString caption() const override { return captionText; }
    bool isMinimized() const override { return minimized; }
    // restore both counts the call and clears minimized, so an isMinimized check made after the
    // engine restores the window reads false.
    void restore() override { ++restores; minimized = false; }
    void closeRequest() override { ++closeRequests; }
};

class FakeConfiguration final : public ConfigurationLink {
public:
    QString macText;
    bool waiting = false;
    int port = 0;
    QStringList portTexts;
    QByteArrayList deviceTexts;

    QString mac() const override { return macText; }
    bool collecting() const override { return waiting; }
    int requestedPort() const override { return port; }
    void portConfigArrived(const QString &text) override { portTexts << text; }
    void deviceInfoArrived(const QByteArray &payload) override { deviceTexts << payload; }
};

class FakeScope final : public ScopeLink {
public:
    // Starts true. scopeData appends on every call whatever this flag holds, pairing the hex text
    // with its sent flag.
    bool isRunning = true;
    QList<QPair<QString, bool>> data;
    bool running() const override { return isRunning; }
    void scopeData(const QString &hexText, bool sent) override { data.append({hexText, sent}); }
};
