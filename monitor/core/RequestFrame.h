#pragma once

#include <QByteArray>
#include <QString>

// Command codes of both directions. Several codes mean one thing from a device
// and another towards it (0x30 is a port status report and a port reset request),
// so each direction has its own names.
namespace Command {
// Device to monitor.
constexpr quint8 StartPacket = 0xFF;
constexpr quint8 DeviceInfo = 0x10;
constexpr quint8 PortConfiguration = 0x11;
constexpr quint8 PortStatus = 0x30;
constexpr quint8 CountersCleared = 0x40;
constexpr quint8 ScopeReceived = 0x70;
constexpr quint8 ScopeSent = 0x71;
constexpr quint8 PortCounters = 0x72;
constexpr quint8 AliveAnswer = 0x88;

// Monitor to device.
constexpr quint8 DeviceInfoRequest = 0x10;
constexpr quint8 PortConfigurationRequest = 0x11;
constexpr quint8 ScopeStart = 0x20;
constexpr quint8 ScopeStop = 0x21;
constexpr quint8 PortReset = 0x30;
constexpr quint8 CountersClear = 0x40;
constexpr quint8 AliveRequest = 0x88;
constexpr quint8 Reboot = 0x99;
} // namespace Command

// A request to a device: STX, command, argument, ETX. It carries no MAC; the
// device is chosen by the address it is sent to.
namespace RequestFrame {
constexpr int Size = 4;
constexpr char Stx = 0x02;
constexpr char Etx = 0x03;

QByteArray build(quint8 command, quint8 argument = 0);
// STX + hexToBytes(command text) + hexToBytes(argument text) + ETX, the way the
// windows build requests from texts such as "11" and "0C".
QByteArray buildFromText(const QString &commandText, const QString &argumentText);
} // namespace RequestFrame

// Port numbers travel as one byte 0x01 to 0x10, appear in request logs as two hex
// digits ("0A" for port 10) and in files, keys and event lines as two decimal
// digits ("10"). These convert between the forms.
namespace PortText {
// 0 to 16 to the argument text "00" to "10" (hex); empty for any other number.
QString argumentForPort(int port);
// "0A" to "10" (hex) become "10" to "16"; "01" to "09" and any other text stay as they are.
QString hexToDecimal(const QString &portText);
// "10" to "16" (decimal) become "0A" to "10"; any other text stays as it is.
QString decimalToArgument(const QString &twoDigits);
} // namespace PortText
