#pragma once

#include <QString>

class Engine;
struct EngineState;
struct DeviceFrame;

// Handles one decoded device frame: updates the tables and the device detail
// file, writes the logs, answers start packets, and hands configuration texts and
// scope data to the windows that wait for them. It keeps no state between datagrams.
class ReceiveDispatcher {
public:
    ReceiveDispatcher(Engine &engine, EngineState &state) : m_engine(engine), m_state(state) {}

    // Throws (HexError, MalformedFrame, or a runtime error when the start reply
    // cannot be sent) when the frame cannot be handled; the
    // caller abandons the datagram and counts it as dropped. The alive bookkeeping
    // of the datagram is the caller's, so it runs for dropped datagrams too.
    void dispatch(const DeviceFrame &frame, const QString &address, quint16 port);

    // Store socket record: called for a stored device-info report.
    void storeSocketRecord(int row, const QString &mac, const QString &address, quint16 port,
                           const QString &group, const QString &subGroup);

private:
    // Whether the frame's report may go into the device detail file; a report of
    // an unknown device is dropped and counted.
    bool keepsDetail(const DeviceFrame &frame);
    void startPacket(const DeviceFrame &frame, const QString &address, quint16 port);
    void deviceInfo(const DeviceFrame &frame, const QString &address, quint16 port);
    void portConfiguration(const DeviceFrame &frame);
    void portStatus(const DeviceFrame &frame);
    void countersCleared(const DeviceFrame &frame);
    void scopeData(const DeviceFrame &frame, bool sent);
    void portCounters(const DeviceFrame &frame);

    Engine &m_engine;
    EngineState &m_state; // the tables it writes for the engine
};
