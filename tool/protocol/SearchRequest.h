#pragma once

#include <QByteArray>

// The search request: STX, 'g', ETX, broadcast or sent to one address.
class SearchRequest {
public:
    static QByteArray build();
};
