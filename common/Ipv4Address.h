#pragma once

#include <QString>

#include <optional>

// Addresses that devices report as text ("IP=10.0.0.7") go to telnet, the browser
// and the logs only once they are known to be IPv4 addresses: a device could as well
// report "--trace=FILE", which a program would take as an option.
namespace Ipv4Address {

// The address in its plain dotted form when `text` (blanks around it aside) is four
// decimal numbers from 0 to 255 joined by dots; leading zeros are dropped, so no
// program reads "010.0.0.7" as octal. Nothing for any other text.
std::optional<QString> plain(const QString &text);

} // namespace Ipv4Address
