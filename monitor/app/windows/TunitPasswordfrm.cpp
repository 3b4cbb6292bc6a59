/*
 * Builds the fixed-size, frameless login dialog from absolutely placed controls, takes over the
 * Enter key through an event filter on its three controls, and counts login attempts against the
 * expected password. A match accepts the dialog; a wrong entry clears the field until maxAttempts
 * is reached, and then the dialog is rejected.
 */
#include "monitor/app/windows/TunitPasswordfrm.h"

#include "common/Prompter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

TunitPasswordfrm::TunitPasswordfrm(QString expectedPassword, Prompter &prompter, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_expected(std::move(expectedPassword)),
      m_prompter(prompter)
{
    setObjectName("unitPasswordfrm");
    setWindowTitle("Corvanel");
    // The size is fixed because the controls below are placed at absolute positions that would not
    // follow a resize.
    setFixedSize(427, 258);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *product = new QLabel("Corvanel", this);
    QFont productFont("Arial");
    productFont.setPixelSize(40);
    productFont.setItalic(true);
    productFont.setBold(true);
    product->setFont(productFont);
    product->setStyleSheet("color: rgb(40, 70, 130);");
    product->setGeometry(40, 40, 347, 64);

    auto *caption = new QLabel("Password", this);
    caption->setGeometry(60, 140, 80, 21);

    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    // One "*" for every character, whatever the style's own mask character.
    edtPassword->setStyleSheet("lineedit-password-character: 42;");
    edtPassword->setGeometry(140, 138, 220, 24);

    btnLogin = new QPushButton("Login", this);
    btnLogin->setObjectName("btnLogin");
    btnLogin->setGeometry(196, 206, 80, 28);
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setGeometry(282, 206, 80, 28);
    // Enter is ours to handle: no button of this dialog is a default button.
    for (QPushButton *b : {btnLogin, btnClose}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(btnLogin, &QPushButton::clicked, this, &TunitPasswordfrm::btnLoginClick);
    connect(btnClose, &QPushButton::clicked, this, &TunitPasswordfrm::btnCloseClick);

    // Key presses reach the dialog before the control that has the focus.
    for (QWidget *w : {static_cast<QWidget *>(edtPassword), static_cast<QWidget *>(btnLogin),
                       static_cast<QWidget *>(btnClose)})
        w->installEventFilter(this);
    // Tab goes from the field to Login, then to Close.
    setTabOrder(edtPassword, btnLogin);
    setTabOrder(btnLogin, btnClose);
    edtPassword->setFocus();

    // Centred on the primary screen's available area; with no screen the dialog keeps its default
    // position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TunitPasswordfrm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both the main Return key and the keypad Enter count.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtPassword)
                btnLoginClick();
            else
                focusNextChild();
            // Returning true consumes the key, so the focused control never sees it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TunitPasswordfrm::btnLoginClick()
{
    // Counted before the check. With maxAttempts 3, wrong entries 1 and 2 warn and clear the
    // field, and entry 3 falls through to the rejection. An empty expected password accepts an
    // empty entry.
    ++m_attempts;
    if (edtPassword->text() == m_expected) {
        accept();
        return;
    }
    if (m_attempts < maxAttempts) {
        m_prompter.message(Prompter::Box::Warning, "Password invalid");
        edtPassword->clear();
        edtPassword->setFocus();
        return;
    }
    m_prompter.message(Prompter::Box::Warning, "Password error.");
    // exec() then returns Rejected, which runWithWindows treats as a failed login.
    reject();
}

void TunitPasswordfrm::btnCloseClick()
{
    reject();
}

void TunitPasswordfrm::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // A frameless dialog still needs an edge and a band to read as a window.
    QPainter painter(this);
    // A 14-pixel band across the top and a 2-pixel rule at y 118, under the product name. The grey
    // border rect is shrunk by one pixel so its right and bottom edges fall inside the widget.
    painter.fillRect(QRect(0, 0, width(), 14), QColor(40, 70, 130));
    painter.fillRect(QRect(0, 118, width(), 2), QColor(225, 236, 238));
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
