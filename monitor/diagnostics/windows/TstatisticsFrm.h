#pragma once

#include "monitor/core/PortConfigurationChain.h"
#include "monitor/core/WindowLinks.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

class Engine;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The port statistics window of one device: one line per serial port with its
// protocol, byte and error counters, the resets asked for, and an icon for the
// port's state, re-read from DeviceDetail.ini every 2 s. On opening it asks the
// device for each port's configuration, one port after the other. Its buttons
// clear counters, reset ports and open the scope window of one port.
class TstatisticsFrm : public QWidget, public StatisticsLink {
    Q_OBJECT
public:
    enum Column {
        PortColumn,
        NameColumn,
        TxColumn,
        RxColumn,
        ParityColumn,
        FramingColumn,
        OverrunColumn,
        ResetColumn,
        ColumnCount
    };
    // A port answer that does not come within this time ends the chain.
    static constexpr int AnswerTimeoutMs = PortConfigurationChain::AnswerTimeoutMs;

    explicit TstatisticsFrm(Engine &engine, QWidget *parent = nullptr);
    ~TstatisticsFrm() override;

    // Set by the creator.
    QString Mac;
    int DeviceSlot = -1;
    QString DeviceLabel;
    // Found when the window opens.
    int DeviceRow = -1;
    int MaxPorts = 0;
    // Asks for each port's configuration in turn while the window opens.
    PortConfigurationChain PortChain;
    // The line "Scope" opens a scope window for (the last line whose selection
    // changed while exactly one line was selected).
    QTreeWidgetItem *SelectedItem = nullptr;

    // Controls, named as on the form.
    QWidget *Panel1 = nullptr;
    QPushButton *sButton6 = nullptr; // Clear all
    QPushButton *sButton7 = nullptr; // Clear port
    QPushButton *sButton8 = nullptr; // Scope
    QPushButton *sButton1 = nullptr; // Reset
    QPushButton *sButton9 = nullptr; // History
    QTreeWidget *sListView1 = nullptr;
    QTimer Timer1;      // 50 ms, once: columns, chain, refresh
    QTimer Timer2;      // 2000 ms: the refresh
    QTimer &AnswerTimer = PortChain.answerTimer; // the wait for one port answer of the chain

    void Timer1Timer();
    void Timer2Timer();
    // One refresh from DeviceDetail.ini.
    void refresh();
    // The port configuration chain.
    void startPortChain();
    void AnswerTimerTimer();

    // The port lines in list order, and the captions ("01".."16") of the selected ones.
    QList<QTreeWidgetItem *> lines() const;
    QStringList selectedPorts() const;
    // The caption of SelectedItem, the port the scope window would show; empty when none.
    QString selectedPort() const;

    // Opens the scope window of this device for SelectedItem's port with the given
    // caption ("Scope <label>/<port>"); set by whoever builds scope windows. While
    // it is not set the Scope button stays disabled.
    std::function<void(TstatisticsFrm &window, const QString &caption)> openScope;
    void setScopeOpener(std::function<void(TstatisticsFrm &, const QString &)> opener);
    // Opens the history window of this device with the selected ports (none: port 1);
    // set by whoever builds history windows. While it is not set "History" stays disabled.
    std::function<void(TstatisticsFrm &window, const QList<int> &ports)> openHistory;
    void setHistoryOpener(std::function<void(TstatisticsFrm &, const QList<int> &)> opener);

    // StatisticsLink
    QString mac() const override { return Mac; }
    bool collectingDetails() const override { return PortChain.running(); }
    void portConfigArrived(int port) override;
    void deviceFailed(const QString &mac) override;
    QString caption() const override;
    bool isMinimized() const override;
    void restore() override;
    void closeRequest() override;

public slots:
    void sButton6Click(); // Clear all
    void sButton7Click(); // Clear port
    void sButton8Click(); // Scope
    void sButton1Click(); // Reset
    void sButton9Click(); // History

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool requestPort(int port);
    void portUnanswered(int port);
    void clearRequest(int port);
    void resetRequest(int port);
    void selectionChanged();
    void setIcon(QTreeWidgetItem *line, int icon);
    // The selected ports; none gives the message "port not selected".
    QStringList selectionOrMessage() const;
    void announce(int port, int icon);

    Engine &m_engine;
    std::array<QTreeWidgetItem *, 17> m_lineOfPort{};
    QList<QTreeWidgetItem *> m_lastSelection;
    bool m_opened = false;
};
