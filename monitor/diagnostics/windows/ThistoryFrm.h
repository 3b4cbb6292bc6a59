#pragma once

#include "monitor/history/HistoryPlot.h"
#include "monitor/history/HistoryReader.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class Engine;
class Prompter;
class QChart;
class QChartView;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QPushButton;

// The history window of one device, opened from its statistics window: transmit and
// receive bytes per second and the error counts of the chosen ports over the last
// hour, day, week, month or a chosen range, with the device's and its ports' state
// changes marked along the time axis, the values under the pointer, and "Export CSV"
// of what is shown. It reads the history file on its own read-only connection.
class ThistoryFrm final : public QWidget {
    Q_OBJECT
public:
    // The window of `mac`: raised when `owner` has one open already, otherwise made
    // with `ports` chosen (port 1 when none).
    static ThistoryFrm *open(Engine &engine, Prompter &prompter, QWidget *owner, const QString &mac,
                             const QString &label, const QList<int> &ports);

    ThistoryFrm(Engine &engine, Prompter &prompter, const QString &mac, const QString &label,
                const QList<int> &ports, QWidget *owner = nullptr);
    ~ThistoryFrm() override;

    const QString Mac;

    // Controls.
    QComboBox *RangeBox = nullptr;
    QDateTimeEdit *FromEdit = nullptr;
    QDateTimeEdit *ToEdit = nullptr;
    QPushButton *RefreshButton = nullptr;
    QPushButton *ExportButton = nullptr;
    QListWidget *PortList = nullptr;
    QChartView *RateView = nullptr;
    QChartView *ErrorView = nullptr;
    QLabel *KeyLabel = nullptr;
    QLabel *ValueLabel = nullptr;
    QLabel *StatusLabel = nullptr;
    // Every minute while a range up to now is shown: the newest samples come in.
    QTimer RefreshTimer;

    // Reads the history again and draws it.
    void refresh();
    void RefreshTimerTimer() { refresh(); }
    // "Export CSV": asks where, then writes what is shown.
    void ExportButtonClick();
    // Shows the values under a point of a chart view (its viewport's coordinates).
    void showValuesAt(QChartView *view, const QPoint &position);

    const HistoryPlot &plot() const { return m_plot; }
    QList<int> chosenPorts() const;
    HistoryPlot::Range range() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void draw();
    void rangeChanged();

    Engine &m_engine;
    Prompter &m_prompter;
    QString m_label;
    HistoryReader m_reader;
    HistoryPlot m_plot;
    QChart *m_rateChart = nullptr;
    QChart *m_errorChart = nullptr;
};
