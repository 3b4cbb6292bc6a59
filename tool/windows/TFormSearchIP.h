#pragma once

#include <QDialog>

class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;

// "Search by IP": asks for one IPv4 address, accepted only when it passes the IP
// validity check, or for a range of them ("10.1.0.0/22", "10.1.0.10-10.1.0.80",
// "10.1.0.10-80", at most a /16) that the main window sweeps.
class TFormSearchIP : public QDialog {
    Q_OBJECT
public:
    TFormSearchIP(Prompter &prompter, QWidget *parent = nullptr);

    // The address, in plain dotted form once accepted, or the range as typed.
    QString address() const;
    // Whether what was typed is a range (a "/" or a "-" in it).
    static bool isRange(const QString &text);

    // "Search": nothing when empty; accept when valid; else "IP is not valid.".
    void FlatSpeedButton1Click();
    // "Cancel".
    void FlatSpeedButton2Click();

    QLabel *sLabel4;
    QLineEdit *FlatEdit1;
    QPushButton *FlatSpeedButton1;
    QPushButton *FlatSpeedButton2;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Prompter &m_prompter;
    // An Enter was pressed in the edit box and not yet released.
    bool m_enterPressed = false;
};
