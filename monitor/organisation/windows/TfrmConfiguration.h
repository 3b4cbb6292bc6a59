#pragma once

#include "monitor/core/PortConfigurationChain.h"
#include "monitor/core/WindowLinks.h"

#include <QTimer>
#include <QWidget>

class Engine;
class QPushButton;
class QTableWidget;
class QTextEdit;

// The device configuration window: a device's information (key=value lines) and
// the configuration of each of its ports (a grid, one row per port), asked of the
// device one question at a time, and saved as a text file. One window for the
// whole program, created hidden at start-up; closing it only hides it.
class TfrmConfiguration final : public QWidget, public ConfigurationLink {
    Q_OBJECT
public:
    // An answer that does not come within this time ends the sequence.
    static constexpr int AnswerTimeoutMs = PortConfigurationChain::AnswerTimeoutMs;

    explicit TfrmConfiguration(Engine &engine, QWidget *parent = nullptr);

    // Shows the window for a device (from a device list window). A window that is
    // already visible only comes to the front and keeps its device.
    void showFor(const QString &caption, const QString &mac);

    // Controls, named as on the form.
    QWidget *Panel1 = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnSave = nullptr;
    QTextEdit *sRichEdit1 = nullptr;
    QTableWidget *AdvStringGrid1 = nullptr;
    QTimer WaitTimer;   // 100 ms: waits until no statistics window collects port answers
    // The device's information first, then each port's configuration in turn.
    PortConfigurationChain PortChain;
    QTimer &AnswerTimer = PortChain.answerTimer; // the wait for one answer

    // State of the sequence.
    QString deviceMac;
    int deviceRow = -1;
    int portCount = 0;
    bool headerBuilt = false;

    void startSequence();
    void WaitTimerTimer();
    void AnswerTimerTimer();
    // The export's column widths in characters: each header's pixel width in the
    // grid's header font, divided by 8.
    QList<int> exportWidths() const;
    // The export's text (without writing it): lines of the text box, rule, header,
    // rule, port rows, each ended by CR LF.
    QString exportText() const;
    // The file name Save proposes, in the data folder.
    QString proposedFileName() const;

    // ConfigurationLink
    QString mac() const override { return deviceMac; }
    bool collecting() const override { return PortChain.running(); }
    int requestedPort() const override { return PortChain.askedPort(); }
    void portConfigArrived(const QString &text) override;
    void deviceInfoArrived(const QByteArray &payload) override;

public slots:
    void btnRefreshClick();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool statisticsCollecting() const;
    bool requestPort(int port);
    void fail();
    void fillRow(int row, const QString &answer);

    Engine &m_engine;
    QString m_pendingCaption;
    QString m_pendingMac;
};
