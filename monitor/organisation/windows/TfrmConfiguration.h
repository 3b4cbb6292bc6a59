#pragma once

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
    static constexpr int AnswerTimeoutMs = 10000;
    static constexpr int RuleWidth = 147;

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
    QTimer AnswerTimer; // the wait for one answer

    // State of the sequence.
    QString deviceMac;
    int deviceRow = -1;
    int portCount = 0;
    int currentPortIndex = 0;
    int portsReceived = 0;
    bool waiting = false;
    bool headerBuilt = false;
    QString receivedAnswer;

    void startSequence();
    void WaitTimerTimer();
    void AnswerTimerTimer();
    // The export's column widths in characters: each header's pixel width in the
    // grid's header font, divided by 8.
    QList<int> exportWidths() const;
    // The export's text (without writing it): lines of the text box, rule, header,
    // rule, port rows, each ended by CR LF.
    QString exportText() const;
    // One line of the export: each cell left-justified to its column's width, then
    // two blanks; a longer text is never cut.
    static QString exportLine(const QStringList &cells, const QList<int> &widths);
    // The file name Save proposes, in the data folder.
    QString proposedFileName() const;

    // ConfigurationLink
    QString mac() const override { return deviceMac; }
    bool collecting() const override { return waiting; }
    int requestedPort() const override { return portsReceived + 1; }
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
    void requestPort();
    void fail();
    void fillRow(int row, const QString &answer);

    Engine &m_engine;
    QString m_pendingCaption;
    QString m_pendingMac;
};
