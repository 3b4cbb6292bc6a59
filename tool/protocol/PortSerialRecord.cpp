/*
 * Converts one port's serial line settings between option texts and the fixed 16-byte record.
 * build() turns each text into its byte through the matching OptionList, and read() turns each
 * byte back through the same lists, so a record that is built and then read gives back the same
 * texts.
 */
#include "tool/protocol/PortSerialRecord.h"

#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/OptionList.h"
#include "tool/protocol/ToolProtocol.h"

using namespace ToolProtocol;

QByteArray PortSerialRecord::build() const
{
    QByteArray out;
    out += Stx;
    out += letter;
    out += FieldCodec::macFromText(macText);
    // Only the low byte is kept, so a port index of 256 would be written as 0.
    out += char(portIndex & 0xFF);
    out += char(OptionList::interfaces().byteFor(interface));
    out += char(OptionList::baudRates().byteFor(baudRate));
    out += char(OptionList::dataBits().byteFor(dataBits));
    out += char(OptionList::stopBits().byteFor(stopBits));
    out += char(OptionList::parities().byteFor(parity));
    out += char(OptionList::flowControls().byteFor(flowControl));
    out += Etx;
    Q_ASSERT(out.size() == PortSerialRecordLength);
    return out;
}

bool PortSerialRecord::read(const QByteArray &bytes, PortSerialRecord &into)
{
    if (bytes.size() < PortSerialRecordLength)
        return false;
    // STX at byte 0 and ETX at byte 15 are not checked, and byte 1 is taken as the letter whatever
    // it holds.
    into.letter = bytes[1];
    into.macText = FieldCodec::macToText(bytes.mid(2, MacSize));
    into.portIndex = quint8(bytes[8]);
    into.interface = OptionList::interfaces().textFor(quint8(bytes[9]));
    into.baudRate = OptionList::baudRates().textFor(quint8(bytes[10]));
    into.dataBits = OptionList::dataBits().textFor(quint8(bytes[11]));
    into.stopBits = OptionList::stopBits().textFor(quint8(bytes[12]));
    into.parity = OptionList::parities().textFor(quint8(bytes[13]));
    into.flowControl = OptionList::flowControls().textFor(quint8(bytes[14]));
    return true;
}
