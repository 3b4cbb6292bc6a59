#pragma once

#include <QString>

// One serial port of a simulated device: its settings, as the configuration tool
// reads and writes them (choices as positions in their option lists), and its live
// state and counters, as the monitor sees them.
struct SimPort {
    enum State : quint8 { NotUsed = 0x00, Closed = 0x01, Connected = 0x02 };

    // Settings.
    QString alias; // as the tool codec holds it: bytes that are not UTF-8 kept as U+DC00 + byte
    int operation = 2; // "TCP_Server"
    int sourcePort = 4001;
    int type = 0; // "Data"
    QString destinationIp = QStringLiteral("127.0.0.1");
    int destinationPort = 0;
    int alive = 0;
    int latency = 0;
    bool noDelay = false;
    int interface = 0; // "RS232"
    int baudRate = 6;  // "9600"
    int dataBits = 3;  // "8"
    int stopBits = 0;  // "1"
    int parity = 0;    // "None"
    int flowControl = 0; // "None"

    // Live state.
    quint8 state = Closed;
    quint32 bytesSent = 0;
    quint32 bytesReceived = 0;
    quint32 parityErrors = 0;
    quint32 framingErrors = 0;
    quint32 overrunErrors = 0;
    quint32 resets = 0;
};
