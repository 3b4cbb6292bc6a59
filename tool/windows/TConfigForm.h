#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class ConfigGridDelegate;
struct NetworkRecord;
class Prompter;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
struct SettingsFile;
class ToolSocket;
struct PortOperationRecord;
struct PortSerialRecord;

// "Configure": the whole configuration of one device (network, the operation of each
// serial port, the line settings of each port), read from the device or from a settings
// file, changed by the operator and written back with Apply, or exported to a file.
// Created once with the main window and reused for every device. It shares the tool's
// one socket with the main window: it holds the port from its preparation until it
// closes, and takes only the records and the apply answer of the device it shows.
class TConfigForm : public QDialog {
    Q_OBJECT
public:
    // Operation grid columns.
    enum OpColumn { OpNo, OpAlias, OpOperation, OpSrcPort, OpType, OpDestIp, OpDestPort, OpAlive, OpLatency, OpNodelay };
    // Serial grid columns.
    enum SerialColumn { SerNo, SerInterface, SerBaudrate, SerDataBit, SerStopBit, SerParity, SerFlowControl };

    TConfigForm(ToolSocket &socket, Prompter &prompter, QWidget *parent = nullptr);
    ~TConfigForm() override;

    // Shows a device: clears the changed flags and sends the three read requests; each
    // page stays disabled until its first record. False (after telling the operator) when
    // the tool port cannot be used.
    bool prepareForDevice(const QString &model, const QString &macText, const QString &version);
    // Shows a settings file for the device given (whatever MAC the file holds); all three
    // groups count as changed. False, with the message shown and nothing loaded, when the
    // file cannot be read or is shorter than its layout.
    bool prepareFromFile(const QString &fileName, const QString &model, const QString &macText,
                         const QString &version);

    // Handlers, public so tests drive them.
    void FlatButton1Click(); // Apply
    void FlatButton9Click(); // Export
    void FlatButton2Click(); // Cancel
    void ConfigUDPUDPRead(const QByteArray &datagram);

    bool networkChanged() const { return m_networkChanged; }
    bool operationChanged() const { return m_operationChanged; }
    bool serialChanged() const { return m_serialChanged; }
    int portCount() const { return m_portCount; }
    quint8 deviceByte() const { return m_deviceByte; }
    bool lanPort() const { return m_lanPort; }

    QLabel *ProductLabel;
    QLabel *MACLabel;
    QLabel *VersionLabel;
    QTabWidget *ConfigTab;
    QWidget *tabPanel1;
    QWidget *tabPanel2;
    QWidget *tabPanel3;
    QLineEdit *DeviceNameText;
    QComboBox *NetworkTypeCombo;
    QLineEdit *IPAddressText;
    QLineEdit *SubnetMaskText;
    QLineEdit *GatewayText;
    QLineEdit *DNSText;
    QLineEdit *CorvanelIPText;
    QLineEdit *CorvanelPortText;
    QComboBox *TelnetCombo;
    QComboBox *SSHCombo;
    QComboBox *FTPCombo;
    QComboBox *WEBCombo;
    QGroupBox *LANPortPanel;
    QComboBox *BridgeCombo;
    QLineEdit *IPAddressText2;
    QLineEdit *SubnetMaskText2;
    QTableWidget *OpGrid;
    QTableWidget *SerialGrid;
    QPushButton *FlatButton9;
    QPushButton *FlatButton1;
    QPushButton *FlatButton2;

    // Cancel and closing the window: result OK when any group was changed.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildNetworkPage();
    QTableWidget *buildGrid(QWidget *page, ConfigGridDelegate *delegate, const QString &name);
    void setLabels(const QString &model, const QString &macText, const QString &version);
    void fillNetwork(const NetworkRecord &record);
    void fillOperation(const PortOperationRecord &record, bool partial);
    void fillSerial(const PortSerialRecord &record, bool partial);
    void setGridRows(int count);
    void setCell(QTableWidget *grid, int row, int column, const QString &text);
    QString cell(const QTableWidget *grid, int row, int column) const;
    void applyNetworkType();
    void applyBridge();
    NetworkRecord networkRecord() const;
    PortOperationRecord operationRecord(int port) const;
    PortSerialRecord serialRecord(int port) const;
    bool holdSocket();
    bool sendRecord(const QByteArray &datagram);

    ToolSocket &m_socket;
    Prompter &m_prompter;
    ConfigGridDelegate *m_opDelegate;
    ConfigGridDelegate *m_serialDelegate;
    QList<QLabel *> m_addressLabels; // IP Address, Subnet Mask, Gateway, DNS
    QList<QLabel *> m_lanLabels;     // LAN IP Address, Subnet Mask
    QByteArray m_mac;                // of MACLabel, for the receive rule
    bool m_networkChanged = false;
    bool m_operationChanged = false;
    bool m_serialChanged = false;
    bool m_fillingGrids = false;
    int m_portCount = 0;
    quint8 m_deviceByte = 0;
    bool m_lanPort = false;
};
