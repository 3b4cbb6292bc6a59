#pragma once

#include "common/Prompter.h"
#include "tool/models/DeviceConfiguration.h"
#include "tool/windows/ToolGrid.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>
#include <utility>

class ConfigGridDelegate;
class ConfigurationExchange;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class ToolSocket;

// "Configure": the whole configuration of one device (network, the operation of each
// serial port, the line settings of each port), read from the device or from a settings
// file, changed by the operator and written back with Apply, or exported to a file.
// Created once with the main window and reused for every device. The values live in a
// DeviceConfiguration (the boxes and grids are views of it); the device is read and
// written through a ConfigurationExchange on the tool's one socket, shared with the main
// window: the dialog holds the port from its preparation until it closes, and takes only
// the records and the apply answer of the device it shows.
class TConfigForm : public QDialog {
    Q_OBJECT
public:
    // Operation grid columns.
    using enum PortOperationModel::Column;
    // Serial grid columns.
    using enum PortSerialModel::Column;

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

    DeviceConfiguration &configuration() { return *m_configuration; }
    bool networkChanged() const { return m_configuration->isChanged(ConfigurationExchange::NetworkGroup); }
    bool operationChanged() const { return m_configuration->isChanged(ConfigurationExchange::OperationGroup); }
    bool serialChanged() const { return m_configuration->isChanged(ConfigurationExchange::SerialGroup); }
    int portCount() const { return m_configuration->portCount(); }
    quint8 deviceByte() const { return m_configuration->deviceByte(); }
    bool lanPort() const { return m_configuration->lanPort(); }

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
    ToolGrid *OpGrid;
    ToolGrid *SerialGrid;
    QPushButton *FlatButton9;
    QPushButton *FlatButton1;
    QPushButton *FlatButton2;

    // Cancel and closing the window: result OK when any group was changed.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildNetworkPage();
    ToolGrid *buildGrid(QWidget *page, QAbstractItemModel *model, ConfigGridDelegate *delegate, const QString &name);
    void setLabels(const QString &model, const QString &macText, const QString &version);
    // The network page shows the configuration's network record.
    void showNetwork();
    void applyNetworkType();
    void applyBridge();
    // A new exchange with the device `macText`, the previous one letting go of the port;
    // false (after telling the operator) when the text is not a MAC address.
    bool startExchange(const QString &macText);
    void portRecordArrived(QWidget *page, bool taken, const QString &refusal);

    ToolSocket &m_socket;
    Prompter &m_prompter;
    DeviceConfiguration *m_configuration;
    ConfigurationExchange *m_exchange = nullptr;
    ConfigGridDelegate *m_opDelegate;
    ConfigGridDelegate *m_serialDelegate;
    QList<QLabel *> m_addressLabels; // IP Address, Subnet Mask, Gateway, DNS
    QList<QLabel *> m_lanLabels;     // LAN IP Address, Subnet Mask
    // The boxes and combos of the network page and the fields of the record they show.
    QList<std::pair<QLineEdit *, QString NetworkRecord::*>> m_networkTexts;
    QList<std::pair<QComboBox *, int NetworkRecord::*>> m_networkChoices;
};
