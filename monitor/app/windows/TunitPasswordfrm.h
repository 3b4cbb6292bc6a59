#pragma once

#include <QDialog>

class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;

// The login dialog shown before the main window. Three attempts: the first two
// wrong ones are answered "Password invalid", the third "Password error." and the
// dialog is rejected. Enter in the password field logs in; Enter anywhere else
// moves the focus on.
class TunitPasswordfrm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int maxAttempts = 3;

    TunitPasswordfrm(QString expectedPassword, Prompter &prompter, QWidget *parent = nullptr);

    int attempts() const { return m_attempts; }

    QLineEdit *edtPassword = nullptr;
    QPushButton *btnLogin = nullptr;
    QPushButton *btnClose = nullptr;

public slots:
    void btnLoginClick();
    void btnCloseClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_expected;
    Prompter &m_prompter;
    int m_attempts = 0;
};
