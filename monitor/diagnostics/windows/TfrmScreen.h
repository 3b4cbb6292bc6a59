#pragma once

#include "common/Prompter.h"

#include <QDialog>

class AdvColorSelector;
class Prompter;
class SettingsEditor;
class SettingsStore;
class QLabel;
class QPushButton;
class QTableWidget;

// The scope display settings dialog: a preview of Tx and Rx rows, the scope font
// and four colours (Tx text, Tx background, Rx text, Rx background). Save writes
// them to section Scope of Config.ini and reloads the shared record; Close
// changes nothing.
class TfrmScreen final : public QDialog {
    Q_OBJECT
public:
    TfrmScreen(SettingsEditor &settings, Prompter &prompter, QWidget *parent = nullptr);

    // Working state, filled when shown.
    quint32 TxFontColor = 0;
    quint32 TxBackColor = 0;
    quint32 RxFontColor = 0;
    quint32 RxBackColor = 0;
    FontChoice DialogFont; // the font dialog's font

    QTableWidget *AdvStringGrid1 = nullptr; // preview
    QPushButton *Button1 = nullptr;         // "..." font
    AdvColorSelector *AdvColorSelector1 = nullptr; // Tx text
    AdvColorSelector *AdvColorSelector2 = nullptr; // Tx background
    AdvColorSelector *AdvColorSelector3 = nullptr; // Rx text
    AdvColorSelector *AdvColorSelector4 = nullptr; // Rx background
    QLabel *ColorLabel2 = nullptr; // Tx text sample
    QLabel *ColorLabel3 = nullptr; // Rx text sample
    QPushButton *sButton3 = nullptr; // Save
    QPushButton *sButton1 = nullptr; // Close

public slots:
    void FormShow();
    void AdvColorSelector1Select(int item);
    void AdvColorSelector2Select(int item);
    void AdvColorSelector3Select(int item);
    void AdvColorSelector4Select(int item);
    void Button1Click();
    void sButton3Click();
    void sButton1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void textColourSelected(AdvColorSelector *picker, quint32 &working, int item);
    void backColourSelected(AdvColorSelector *picker, quint32 &working, int item);
    // The preview grid and the two samples, from the working colours and font.
    void redrawPreview();
    // A sample shows its text colour on its direction's background, as the scope will.
    static void paintSample(QLabel *label, quint32 text, quint32 background);

    SettingsEditor &m_editor;
    const SettingsStore &m_settings;
    Prompter &m_prompter;
};
