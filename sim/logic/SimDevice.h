#pragma once

#include "sim/logic/SimNetwork.h"
#include "sim/logic/SimPort.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <vector>

// One simulated device: its identity (MAC, model, versions, name, network settings),
// its serial ports with their settings, states and counters, and the texts and
// payloads it reports from them. The identity can change at run time (the
// configuration tool sets name and addresses); identityChanged() tells the agents.
class SimDevice : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxPorts = 16;

    SimDevice(const QByteArray &mac, const QString &model, int portCount, QObject *parent = nullptr);

    QByteArray mac() const { return m_mac; }
    // "0011223344AA": the monitor's form.
    QString macText() const;
    // "00-11-22-33-44-AA": the configuration tool's form.
    QString macDashedText() const;
    QString model() const { return m_model; }
    int portCount() const { return static_cast<int>(m_ports.size()); }
    QString firmwareVersion() const { return m_firmwareVersion; }
    QString bootloaderVersion() const { return m_bootloaderVersion; }
    QString kernelVersion() const { return m_kernelVersion; }
    QString name() const { return m_name; }
    const SimNetwork &network() const { return m_network; }

    void setName(const QString &name);
    void setFirmwareVersion(const QString &version);
    void setNetwork(const SimNetwork &network);
    void setIp(const QString &ip);
    void setCorvanelIp(const QString &ip);
    void setCorvanelPort(quint16 port);

    // Ports are numbered 1..portCount(); a number outside gives nullptr.
    const SimPort *port(int number) const;
    SimPort *port(int number);
    void setPortSettings(int number, const SimPort &settings);

    // The device-info report: "Ports=...,Model=...,...,Kernel_Version=..." in UTF-8.
    QByteArray deviceInfoText() const;
    // The port configuration report of one port: "No=<n>,Name=...,Socket_No=...,
    // Protocol=...,Baudrate=...", empty for a port the device lacks.
    QByteArray portConfigText(int number) const;
    // Sixteen state bytes, port 1 first; 0x00 for ports the device lacks.
    QByteArray portStatusPayload() const;
    // Five little-endian 32-bit counters: sent, received, parity, framing, overrun.
    QByteArray countersPayload(int number) const;

    // Empties the counters of one port, or of every port for 0.
    bool clearCounters(int number);
    // Drops the port's connection; it reconnects later as traffic resumes.
    bool resetPort(int number);
    // What a power cycle does: counters back to zero, connections as at start.
    void powerOn();

    // A faulty device answers the configuration tool with choice bytes beyond their lists.
    bool answersBadChoice() const { return m_badChoice; }
    void setAnswersBadChoice(bool on) { m_badChoice = on; }
    // A faulty device (or network) delivers every answer to the tool twice.
    bool repeatsAnswers() const { return m_repeatsAnswers; }
    void setRepeatsAnswers(bool on) { m_repeatsAnswers = on; }

    static QString operationName(int choice);
    static QString baudRateName(int choice);
    static QString interfaceName(int choice);

signals:
    void identityChanged();

private:
    QByteArray m_mac;
    QString m_model;
    QString m_firmwareVersion = QStringLiteral("2.4.1");
    QString m_bootloaderVersion = QStringLiteral("1.0.6");
    QString m_kernelVersion = QStringLiteral("2.6.21");
    QString m_name;
    SimNetwork m_network;
    std::vector<SimPort> m_ports;
    bool m_badChoice = false;
    bool m_repeatsAnswers = false;
};
