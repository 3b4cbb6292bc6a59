#pragma once

#include <QtGlobal>

// Framing constants of the tool protocol: STX, a command letter, fixed fields, ETX.
namespace ToolProtocol {

constexpr char Stx = 0x02;
constexpr char Etx = 0x03;

// The tool port, local and remote, unless an option says otherwise.
constexpr quint16 DefaultPort = 2057;

// Command letters.
constexpr char Search = 'g';          // search request (3 bytes) and device announcement (85 bytes)
constexpr char SetAddress = 'S';
constexpr char NetworkWrite = 'N';    // also the network read request
constexpr char NetworkAnswer = 'n';
constexpr char OperationWrite = 'O';  // also the port operation read request
constexpr char OperationAnswer = 'o';
constexpr char SerialWrite = 'U';     // also the port serial read request
constexpr char SerialAnswer = 'u';
constexpr char Apply = 'A';
constexpr char ApplyAnswer = 'a';
constexpr char Firmware = 'F';
constexpr char FirmwareReply = 'f';

// Lengths of the fixed layouts.
constexpr int SearchRequestLength = 3;
constexpr int AnnouncementLength = 85;
constexpr int SetAddressLength = 57;
constexpr int MacRequestLength = 9;
constexpr int NetworkRecordLength = 81;
constexpr int PortOperationRecordLength = 41;
constexpr int PortSerialRecordLength = 16;
constexpr int ApplyAnswerMinLength = 9;
constexpr int FirmwareHeaderLength = 40; // header plus ETX; a block adds its data before the ETX
constexpr int FirmwareBlockMaxData = 128;
constexpr int FirmwareAnswerMinLength = 18;

constexpr int MacSize = 6;
constexpr int NameSize = 32;
constexpr int AliasSize = 16;

} // namespace ToolProtocol
