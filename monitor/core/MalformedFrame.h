#pragma once

#include <stdexcept>

// A frame whose fields cannot be used (a port byte out of range, a payload too
// short for its command). The datagram is abandoned and counted as dropped.
class MalformedFrame : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
