#pragma once

#include "monitor/core/WindowLinks.h"
#include "monitor/diagnostics/ScopeCapture.h"
#include "monitor/diagnostics/ScopeLayout.h"

#include <QTimer>
#include <QWidget>

#include <future>

class Engine;
class Prompter;
class ScopeGridModel;
class QPushButton;
class QTableView;

// The scope window: the live Tx/Rx traffic of one port of one device. Start asks
// the device to copy the port's traffic (0x20), Stop ends it (0x21); the data
// arrive as 0x466 through the socket record and are laid out on the display tick.
// Capture writes the completed rows to a file that is saved and sorted; Open shows
// a saved capture again. At most one per device and two in the whole monitor.
class TfrmScope final : public QWidget, public ScopeLink {
    Q_OBJECT
public:
    static constexpr int MaxWindows = 2;
    static constexpr int DisplayInterval = 50; // ms
    static constexpr int LabelWidth = 50;
    static constexpr int ButtonWidth = 73; // at least; wider when a caption needs it
    static constexpr int CascadeStep = 30; // a second window's offset from the first

    // The statistics window's "Scope" for one port of a device (its socket slot,
    // the caption "Scope <label>/<port>", the port as "01".."16"). Shows "already
    // scope windows" and brings that window forward when the device has one, "Can
    // not create scope windows (max 2 windows)" when two are open; otherwise opens,
    // registers and returns the new window.
    static TfrmScope *open(Engine &engine, Prompter &prompter, QWidget *owner, const QString &mac, int deviceSlot,
                           const QString &caption, const QString &portText);
    static QString caption(const QString &deviceLabel, const QString &portText)
    {
        return QStringLiteral("Scope %1/%2").arg(deviceLabel, portText);
    }

    TfrmScope(Engine &engine, Prompter &prompter, QWidget *owner = nullptr);
    ~TfrmScope() override;

    // Window state.
    QString Mac;
    int DeviceSlot = -1;
    QString PortText;
    bool Running = false;
    // The Start/Stop button offers Stop: set by Start even when no request could
    // be made (Running then stays false), cleared by Stop.
    bool StopOffered = false;
    bool AsciiMode = false;
    bool Capturing = false;
    bool Loading = false;
    int RowCapacity = 0;
    int AliveRow = -1;
    int LastTickItems = 0; // items the last display tick laid out
    ScopeLayout layout; // DataQueue, rows, pending texts and runs
    ScopeCapture capture;
    QString SavedFile;      // the saved capture being sorted
    QString SortOutput;     // its sort output
    QString SaveFolder;     // initial folders of the two file dialogs
    QString OpenFolder;

    // Controls, named as on the form.
    QWidget *Panel1 = nullptr;
    QPushButton *sButton1 = nullptr; // Start / Stop
    QPushButton *sButton2 = nullptr; // Hex / Ascii
    QPushButton *sButton3 = nullptr; // Clear
    QPushButton *sButton4 = nullptr; // Capture / Capture stop
    QPushButton *sButton5 = nullptr; // Screen
    QPushButton *sButton6 = nullptr; // Open
    QTableView *AdvStringGrid1 = nullptr;
    QTimer Timer1;        // display tick
    QTimer Timer2;        // row capacity measurement
    QTimer ScopeReqTimer; // scope alive
    QTimer SortTimer;     // waits for the sort of a saved capture

    // ScopeLink: message 0x466.
    bool running() const override { return Running; }
    void scopeData(const QString &hexText, bool sent) override;

    // The colours in force (0x00BBGGRR): Tx text, Tx background, Rx text, Rx background.
    quint32 TxFontColor = 0, TxBackColor = 0, RxFontColor = 0, RxBackColor = 0;

    // The scope dialog the "Screen" button runs; tests replace it.
    std::function<int(QWidget *parent)> runScreenDialog;

    // True after close while a sort still has to report; the window then frees itself.
    bool sortPending() const { return SortTimer.isActive(); }

public slots:
    void sButton1Click();
    void sButton2Click();
    void sButton3Click();
    void sButton4Click();
    void sButton5Click();
    void sButton6Click();
    void Timer1Timer();
    void Timer2Timer();
    void ScopeReqTimerTimer();
    void SortTimerTimer();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void applySettings();
    void resetDisplay();
    void showChanges();
    void fitDataColumn(const ScopeLayout::Changes &changes);
    void startScope(int row);
    void stopScope(int row);
    bool queueScopeRequest(int row, quint8 command);
    void startCapture();
    void stopCapture();
    void unregister();

    Engine &m_engine;
    Prompter &m_prompter;
    ScopeGridModel *m_model = nullptr;
    std::future<bool> m_sort;
    bool m_measured = false;
    int m_widest = 0; // widest row text shown, in pixels
    bool m_registered = false;
    bool m_closed = false;
};
