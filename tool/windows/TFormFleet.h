#pragma once

#include "tool/logic/FleetDeviceList.h"
#include "tool/protocol/SettingsFile.h"

#include <QDialog>
#include <QList>
#include <memory>

class FirmwareAnswerRouter;
class FleetRollout;
class Prompter;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class ToolSocket;

// "Fleet": several devices of the main grid upgraded with one firmware file, or
// configured from one settings file, in batches: the first batch alone (the canary),
// at most "Parallel" devices at once, and no new device once a batch's failures are
// above "Stop above % failed". A progress bar per device, its state and reason, and a
// summary at the end. The work is a FleetRollout on the main window's socket.
class TFormFleet : public QDialog {
    Q_OBJECT
public:
    enum Column { ColBatch, ColMac, ColAddress, ColState, ColProgress, ColReason, ColumnCount };

    // Upgrades `devices` with `image` (read whole, `fileName` only shown).
    TFormFleet(ToolSocket &socket, Prompter &prompter, const QList<FleetDevice> &devices, const QByteArray &image,
               const QString &fileName, QWidget *parent = nullptr);
    // Configures `devices` from `settings`.
    TFormFleet(ToolSocket &socket, Prompter &prompter, const QList<FleetDevice> &devices, const SettingsFile &settings,
               const QString &fileName, QWidget *parent = nullptr);
    ~TFormFleet() override;

    // Start: reads the settings of the run and starts it; a bad batch list is reported.
    void StartClick();
    // Stop: the running devices are stopped, the rest not started.
    void StopClick();

    bool isRunning() const;
    const FleetRollout *rollout() const { return m_rollout.get(); }
    // Shorter waits, for tests.
    void setWaits(int blockWaitMs, int completionWaitMs, int configTimeoutMs);

    QLabel *FileLabel;
    QLineEdit *BatchesEdit;
    QSpinBox *ParallelSpin;
    QSpinBox *MaxFailSpin;
    QTableWidget *DeviceTable;
    QLabel *SummaryLabel;
    QPushButton *StartButton;
    QPushButton *StopButton;
    QPushButton *CloseButton;

signals:
    void rolloutFinished();

protected:
    // Closing while devices are being worked on asks whether to stop them.
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    TFormFleet(ToolSocket &socket, Prompter &prompter, const QList<FleetDevice> &devices, const QString &caption,
               const QString &fileName, QWidget *parent);
    void showDevice(int index);
    void finished();
    bool confirmStop();

    ToolSocket &m_socket;
    Prompter &m_prompter;
    QList<FleetDevice> m_devices;
    bool m_upgrade = true;
    QByteArray m_image;
    SettingsFile m_settings;
    int m_blockWaitMs = 4000;
    int m_completionWaitMs = 41000;
    int m_configTimeoutMs = 5000;
    std::unique_ptr<FirmwareAnswerRouter> m_router;
    std::unique_ptr<FleetRollout> m_rollout;
    QList<QProgressBar *> m_bars;
};
