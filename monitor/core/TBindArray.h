#pragma once

#include <QString>

class ScopeLink;

// One socket record: how to reach a device and the state of its alarms.
struct TBindArray {
    QString Group;
    QString SubGroup;
    QString Mac; // empty: the record is free
    ScopeLink *ScopeWindow = nullptr;
    QString PeerIp; // requests go here; empty makes a request fail
    QString PortSoundState = QString(32, QLatin1Char('0'));
    int PeerPort = 0;
    int UpPending = 0;     // 1: the next alive answer is announced as up, with sound
    int DownAnnounced = 0; // 1: the failure has been announced
};
