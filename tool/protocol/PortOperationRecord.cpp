/*
 * Converts one serial port's operation settings between PortOperationRecord and its fixed wire
 * layout. build writes choices through OptionList::byteFor and numbers through FieldCodec, and
 * read maps them back through textFor, which can throw.
 */
#include "tool/protocol/PortOperationRecord.h"

#include "tool/protocol/CodecError.h"
#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/OptionList.h"
#include "tool/protocol/ToolProtocol.h"

using namespace ToolProtocol;

QByteArray PortOperationRecord::build() const
{
    QByteArray out;
    out += Stx;
    out += letter;
    out += FieldCodec::macFromText(macText);
    // The index travels as its low 8 bits.
    out += char(portIndex & 0xFF);
    out += char(OptionList::operations().byteFor(operation));
    out += FieldCodec::u16FromText(sourcePort);
    try {
        out += FieldCodec::aliasBytes(alias);
    } catch (const CodecError &e) {
        // Prefixes the alias error with the 1-based port number: portIndex 1 gives "Port 2: ...".
        throw CodecError(QStringLiteral("Port %1: %2").arg(portIndex + 1).arg(e.text()));
    }
    out += char(OptionList::portTypes().byteFor(type));
    out += FieldCodec::ipFromText(destIp);
    out += FieldCodec::u16FromText(destPort);
    out += FieldCodec::u16FromText(alive);
    out += FieldCodec::u16FromText(latency);
    out += char(noDelay ? 1 : 0);
    out += Etx;
    Q_ASSERT(out.size() == PortOperationRecordLength);
    return out;
}

bool PortOperationRecord::read(const QByteArray &bytes, PortOperationRecord &into)
{
    if (bytes.size() < PortOperationRecordLength)
        return false;
    into.letter = bytes[1];
    into.macText = FieldCodec::macToText(bytes.mid(2, MacSize));
    into.portIndex = quint8(bytes[8]);
    // The alias, at offset 12, is filled before the operation byte at offset 9 is mapped, so it is
    // already set if that mapping throws.
    into.alias = FieldCodec::aliasText(bytes.mid(12, AliasSize));
    into.operation = OptionList::operations().textFor(quint8(bytes[9]));
    into.sourcePort = QString::number(FieldCodec::u16At(bytes, 10));
    into.type = OptionList::portTypes().textFor(quint8(bytes[28]));
    into.destIp = FieldCodec::ipToText(bytes.mid(29, 4));
    into.destPort = QString::number(FieldCodec::u16At(bytes, 33));
    into.alive = QString::number(FieldCodec::u16At(bytes, 35));
    into.latency = QString::number(FieldCodec::u16At(bytes, 37));
    // Any nonzero byte means true.
    into.noDelay = bytes[39] != 0;
    return true;
}
