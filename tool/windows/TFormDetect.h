#pragma once

#include "common/ToolServerName.h"

#include "tool/logic/SteadyClock.h"
#include "tool/logic/ToolNetworkOptions.h"
#include "tool/models/FoundDevicesModel.h"
#include "tool/windows/DeviceGrid.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AddressSweep;
class DeviceGridDelegate;
class DeviceSearch;
class FirmwareTransfer;
class Launcher;
class Prompter;
class QLabel;
class QLocalServer;
class QProgressBar;
class QPushButton;
class QTimer;
class TConfigForm;
class TFormFleet;
struct FleetDevice;
class ToolSocket;

// The tool's main window, "Tolvenic v1.0": searches for devices, lists them in a grid
// where name and addresses can be edited, and sends the changed rows (Apply).
// A running monitor raises it through a local server named after the window class.
// The search is a DeviceSearch; the devices it finds live in a FoundDevicesModel, which
// the grid shows.
class TFormDetect : public QWidget {
    Q_OBJECT
public:
    // Grid columns.
    using enum FoundDevicesModel::Column;

    static constexpr int SearchSeconds = 10;
    static constexpr int TagWeb = 11;
    static constexpr int TagTelnet = 12;

    // The firmware-file dialog, OpenDialog2.
    static const char *const OpenDialog2Title;
    static const char *const OpenDialog2Filter;
    static const char *const OpenDialog2FileName;
    static const char *const OpenDialog2DefaultExt;

    // `localServerName` empty: no local server (tests run several windows at once).
    TFormDetect(const ToolNetworkOptions &options, Prompter &prompter, Launcher &launcher,
                const QString &localServerName = ToolServerName::current(), QWidget *parent = nullptr);
    ~TFormDetect() override;

    // Button handlers and the countdown tick, public so tests drive them.
    void FlatButton2Click(); // Search
    // Search IP: one address, or a range swept at AddressSweep::DefaultRate requests a
    // second before the countdown starts.
    void FlatButton3Click();
    void FlatButton1Click(); // Apply
    void FlatButton6Click(); // Stop
    void FlatButton5Click(int tag); // Telnet (tag 12) and Web (tag 11) share this handler
    void FlatButton8Click();  // Configure
    // Import: into the configure dialog of the selected device, or, with several rows
    // selected, the file's settings to all of them in batches (TFormFleet).
    void FlatButton10Click();
    // Double click on a row: the configure dialog for it, without blocking the window.
    void RGridDblClick();
    // Upgrade Firmware: the selected device, or, with several rows selected, all of them in
    // batches (TFormFleet).
    void FlatButton7Click();
    void TimerFINDTimer();
    // One datagram from the window's socket.
    void UDPServerUDPRead(const QByteArray &datagram);

    void clearList();
    void startCountdown(bool on);

    int deviceCount() const { return m_devices->count(); }
    int selectedRow() const { return m_selectedRow; }
    // Every selected row, in grid order.
    QList<int> selectedRows() const;
    int countdown() const { return m_countdown; }
    // The sweep of a range under way, if any.
    AddressSweep *sweep() const { return m_sweep; }
    int searchMark() const { return m_searchMark; }
    bool applyTicked(int row) const;
    QString cell(int row, int column) const;
    ToolSocket &socket() { return *UDPServer; }
    FoundDevicesModel &devices() { return *m_devices; }
    QString localServerName() const;

    // The last firmware answer and whether one arrived since the slot was cleared.
    QByteArray firmwareAnswerText() const { return m_firmwareAnswer; }
    bool firmwareAnswerReceived() const { return m_firmwareAnswerReceived; }
    void clearFirmwareAnswer();
    // The firmware upgrade in progress, if any; tests shorten its waits.
    FirmwareTransfer &firmware() { return *m_firmware; }

    // Asks for the address of a search by IP; replaced in tests. The default shows TFormSearchIP.
    std::function<std::optional<QString>()> askSearchAddress;
    // Shows the configure dialog modally and returns its result; replaced in tests.
    std::function<int(TConfigForm &)> showConfigureModal;
    // Shows the dialog that works on several devices; replaced in tests. The default runs it modally.
    std::function<void(TFormFleet &)> showFleet;

    TConfigForm *ConfigForm;

    QWidget *FlatPanel1;
    QPushButton *FlatButton2;
    QPushButton *FlatButton3;
    QPushButton *FlatButton8;
    QPushButton *FlatButton10;
    QPushButton *FlatButton5;
    QPushButton *FlatButton4;
    QPushButton *FlatButton7;
    QPushButton *FlatButton1;
    QWidget *FlatPanel2;
    DeviceGrid *RGrid;
    QLabel *lblcount;
    QWidget *PnlTime;
    QLabel *PnlTimeCaption;
    QPushButton *FlatButton6;
    QWidget *FlatPanel3;
    QProgressBar *UpdateProgress;
    QLabel *FUWait;
    QTimer *TimerFIND;

protected:
    // Closing during a firmware upgrade asks whether to stop it.
    void closeEvent(QCloseEvent *event) override;

private:
    void firmwareFinished();
    void setFirmwareRunning(bool on);
    void takeFirmwareAnswer(const QByteArray &datagram);
    void deviceListed();
    void tickApply(int row);
    void showCountdown();
    bool activateSocket();
    void startLocalServer(const QString &name);
    void raiseWindow();
    bool hasSelectedDevice() const;
    bool prepareConfigure();
    void startSweep(const QString &rangeText);
    void endSweep();
    QList<FleetDevice> fleetDevices(const QList<int> &rows) const;
    // OpenDialog2, the name completed with ".bin" when typed without an extension.
    std::optional<QString> askFirmwareFile();
    // The settings file dialog of "Import".
    std::optional<QString> askSettingsFile();
    void upgradeSelected(const QList<int> &rows);
    void configureSelected(const QList<int> &rows);

    Prompter &m_prompter;
    Launcher &m_launcher;
    ToolSocket *UDPServer;
    DeviceSearch *m_search;
    FoundDevicesModel *m_devices;
    DeviceGridDelegate *m_delegate;
    QLocalServer *m_localServer = nullptr;
    int m_selectedRow = 0;
    int m_searchMark = -1;
    int m_countdown = 0;
    QByteArray m_firmwareAnswer;
    bool m_firmwareAnswerReceived = false;
    FirmwareTransfer *m_firmware;
    SystemSteadyClock m_steadyClock;
    AddressSweep *m_sweep = nullptr;
    int m_progressShift = 0; // the progress bar counts bytes >> this, so a huge file fits an int
};
