// Writes the datagram and settings seed corpora from the code's own builders: one
// valid message of each kind for the tool, a settings file and its JSON form, and for
// the monitor one run of each command a device sends (after its start packet and
// device info, so the handlers go past the table look-up). The file corpora are real files the monitor wrote, kept as they are.
//   fuzz_seed_writer CORPUS_FOLDER
#include "sim/logic/DeviceFrame.h"
#include "tool/protocol/DeviceAnnouncement.h"
#include "tool/protocol/FirmwareAnswer.h"
#include "tool/protocol/FirmwareMessage.h"
#include "tool/protocol/MacRequest.h"
#include "tool/protocol/NetworkRecord.h"
#include "tool/protocol/PortOperationRecord.h"
#include "tool/protocol/PortSerialRecord.h"
#include "tool/logic/ConfigurationText.h"
#include "tool/protocol/SearchRequest.h"
#include "tool/protocol/SettingsFile.h"
#include "tool/protocol/SetAddressMessage.h"
#include "tool/protocol/ToolProtocol.h"
#include "tests/support/TwoPortSettings.h"

#include <QDir>
#include <QJsonDocument>
#include <QFile>
#include <QtEndian>

#include <cstdio>

namespace {

// Corpus root taken from the command line; main sets it before any seed is written.
QString folder;

// Creates the target subfolder on each call. A failed open or short write is only reported, so the
// run goes on and still exits with 0.
void write(const QString &target, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder + "/" + target);
    QFile file(folder + "/" + target + "/" + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
}

// Datagrams as the monitor target reads them: a 16-bit little-endian length each.
QByteArray run(const QList<QByteArray> &datagrams)
{
    // Each datagram gets a two-byte length, low byte first; a 5-byte datagram gets the prefix 05
    // 00.
    QByteArray out;
    for (const QByteArray &d : datagrams) {
        out.append(char(d.size() & 0xFF));
        out.append(char(d.size() >> 8));
        out.append(d);
    }
    return out;
}

void monitorSeeds()
{
    const QByteArray mac = QByteArray::fromHex("02CB00000001");
    const QByteArray info = "Ports=4,Model=CB-4,Firmware_Version=2.1.0,Line=Static IP,IP=127.0.1.1,Mask=255.0.0.0,"
                            "Gateway=127.0.0.254,DNS=127.0.0.53,DDNS=off,NTP=pool,Corvanel=127.0.0.1,Name=Pump room,"
                            "SNMP=on,TELNET_Server=on,FTP_Server=off,WEB_Server=on,SSH_Server=off,"
                            "Bootloader_Version=1.0,Kernel_Version=4.4";
    // Every monitor seed below starts with these two frames, as the header describes.
    const QList<QByteArray> hello = {DeviceFrame::build(mac, DeviceCommand::Start, 0),
                                     DeviceFrame::build(mac, DeviceCommand::DeviceInfo, 0, info)};
    QByteArray status(16, '\0');
    status[0] = 2;
    status[1] = 1;
    QByteArray counters;
    // Five 32-bit little-endian values, 20 bytes in all.
    for (quint32 value : {1200u, 3400u, 1u, 0u, 2u}) {
        char le[4];
        qToLittleEndian(value, le);
        counters.append(le, 4);
    }
    const QByteArray portConfig = "No=1,Name=Scanner,Socket_No=4001,Protocol=TCP_Server,Interface=RS232,Baudrate=9600,"
                                  "Data_Bits=8,Stop_Bits=1,Parity=None,Flow_Control=None,Dest_IP=127.0.0.9,Dest_Port=4001";
    write("monitor_datagrams", "start-and-info", run(hello));
    // Each seed joins the start frames and one command into a single file, so one fuzz input
    // replays a whole device session.
    write("monitor_datagrams", "port-configuration", run(hello + QList{DeviceFrame::build(mac, DeviceCommand::PortConfig, 1, portConfig)}));
    write("monitor_datagrams", "port-status", run(hello + QList{DeviceFrame::build(mac, DeviceCommand::PortStatus, 0, status)}));
    write("monitor_datagrams", "counters-cleared", run(hello + QList{DeviceFrame::build(mac, DeviceCommand::CountersCleared, 1)}));
    write("monitor_datagrams", "scope-data", run(hello + QList{DeviceFrame::build(mac, DeviceCommand::ScopeReceived, 1, "AT\r\n"),
                                                               DeviceFrame::build(mac, DeviceCommand::ScopeSent, 1, "OK\r\n")}));
    write("monitor_datagrams", "port-counters", run(hello + QList{DeviceFrame::build(mac, DeviceCommand::PortCounters, 1, counters)}));
    write("monitor_datagrams", "alive-answer", run(hello + QList{DeviceFrame::build(mac, DeviceCommand::Alive, 0)}));
    // Two devices, the second with a name in Korean.
    const QByteArray mac2 = QByteArray::fromHex("02CB00000002");
    // The second device reuses the first device's info text with only the name changed.
    QByteArray info2 = info;
    info2.replace("Name=Pump room", "Name=\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC");
    write("monitor_datagrams", "two-devices", run(hello + QList{DeviceFrame::build(mac2, DeviceCommand::Start, 0),
                                                                DeviceFrame::build(mac2, DeviceCommand::DeviceInfo, 0, info2),
                                                                DeviceFrame::build(mac2, DeviceCommand::Alive, 0)}));
}

void toolSeeds()
{
    // Every tool seed uses this one MAC, so all of them describe the same device.
    const QString mac = "00-1A-2B-3C-4D-5E";
    write("tool_datagram", "search-request", SearchRequest::build());
    write("tool_datagram", "announcement", DeviceAnnouncement{mac, "192.168.10.20", "192.168.10.1", "255.255.255.0",
                                                              "Pump room", "192.168.10.5", "2.1.07", "CB-4100 Quad Server"}
                                               .build());
    NetworkRecord network;
    network.macText = mac;
    network.letter = ToolProtocol::NetworkAnswer;
    network.networkType = 1;
    network.ip = "10.0.0.7";
    network.gateway = "10.0.0.1";
    network.mask = "255.255.0.0";
    network.dns = "8.8.4.4";
    network.name = "Dock";
    network.corvanelIp = "10.0.0.2";
    network.corvanelPort = "4000";
    network.lanPort = true;
    network.lanIp = "172.16.0.1";
    network.lanMask = "255.255.255.0";
    network.portCount = 4;
    write("tool_datagram", "network-answer", network.build());
    PortOperationRecord operation;
    operation.letter = ToolProtocol::OperationAnswer;
    operation.macText = mac;
    operation.portIndex = 2;
    operation.operation = "TCP_Server";
    operation.sourcePort = "4001";
    operation.alias = "Scanner";
    operation.type = "Modem";
    operation.destIp = "10.0.0.9";
    operation.destPort = "4002";
    operation.alive = "30";
    operation.latency = "5";
    write("tool_datagram", "operation-answer", operation.build());
    PortSerialRecord serial;
    serial.letter = ToolProtocol::SerialAnswer;
    serial.macText = mac;
    serial.portIndex = 15;
    serial.interface = "RS485NE";
    serial.baudRate = "115200";
    serial.dataBits = "8";
    serial.stopBits = "1";
    serial.parity = "Odd";
    serial.flowControl = "Xon/Xoff";
    write("tool_datagram", "serial-answer", serial.build());
    // The same MacRequest builder makes both seeds; only the protocol letter differs.
    write("tool_datagram", "apply-answer", MacRequest{ToolProtocol::ApplyAnswer, mac}.build());
    write("tool_datagram", "network-read-request", MacRequest{ToolProtocol::NetworkWrite, mac}.build());
    write("tool_datagram", "set-address", SetAddressMessage{mac, "10.0.0.8", "10.0.0.1", "255.255.255.0", "10.0.0.2", "Dock 2"}.build());
    write("tool_datagram", "firmware-block", FirmwareMessage::block(mac, 3, QByteArray(64, '\x5A'), 0x1234ABCD).build());
    write("tool_datagram", "firmware-end", FirmwareMessage::end(mac, 4, 250, 0x1234ABCD).build());
    write("tool_datagram", "firmware-answer", FirmwareAnswer::build(mac, 7, 0x00));
}

// A device's configuration with two ports, as a settings file and as JSON.
void settingsSeeds()
{
    // The two-port configuration from the test support code is written in both file forms.
    SettingsFile f = twoPortSettings("00-1A-2B-3C-4D-5E");
    write("settings_file", "two-ports.tvq", f.build());
    write("config_json", "two-ports.json", QJsonDocument(ConfigurationText::toJson(f)).toJson());
    // Sets the port count to 0 and empties both record lists, which gives a settings file with no
    // port records.
    f.network.portCount = 0;
    f.operations.clear();
    f.serials.clear();
    write("settings_file", "no-ports.tvq", f.build());
}

} // namespace

int main(int argc, char **argv)
{
    // Any argument count other than one gives the usage message and exit code 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer CORPUS_FOLDER\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    // Each writer fills its own subfolders, so the order of these calls does not change the
    // result.
    monitorSeeds();
    toolSeeds();
    settingsSeeds();
    return 0;
}
