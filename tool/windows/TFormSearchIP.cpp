/*
 * Builds the white, fixed-size "Search by IP" dialog and decides when what was typed may be
 * accepted. Search sorts the text into a range or a single address: a range is parsed and checked
 * for its host count, and a single address is validated and rewritten in plain form. Any failure
 * shows a warning through the prompter and puts the focus back in the edit box. The edit box's
 * event filter turns a released Enter into Search, with m_enterPressed tying that release to a
 * press made in the box itself.
 */
#include "tool/windows/TFormSearchIP.h"

#include "common/Prompter.h"
#include "tool/logic/AddressRange.h"
#include "tool/logic/AddressSweep.h"
#include "tool/protocol/FieldCodec.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormSearchIP::TFormSearchIP(Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_prompter(prompter)
{
    setWindowTitle("Search by IP");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(429, 180);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    sLabel4 = new QLabel("IP address", this);
    FlatEdit1 = new QLineEdit(this);
    // Room for a range, "255.255.255.255-255.255.255.255".
    FlatEdit1->setMaxLength(31);
    FlatEdit1->setToolTip("One address, or a range to sweep: 10.1.0.0/22, 10.1.0.10-10.1.0.80 or 10.1.0.10-80");
    FlatEdit1->setAccessibleName("IP address or range");
    sLabel4->setBuddy(FlatEdit1);
    // Routes the edit box's events through eventFilter below, which is where Enter is handled.
    FlatEdit1->installEventFilter(this);
    FlatSpeedButton1 = new QPushButton("Search", this);
    FlatSpeedButton2 = new QPushButton("Cancel", this);
    FlatSpeedButton1->setAccessibleName("Search");
    FlatSpeedButton2->setAccessibleName("Cancel");
    // Enter is handled when it is released in the edit box, not by a default button.
    FlatSpeedButton1->setAutoDefault(false);
    FlatSpeedButton2->setAutoDefault(false);

    auto *row = new QHBoxLayout;
    row->addWidget(sLabel4);
    row->addWidget(FlatEdit1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FlatSpeedButton1);
    buttons->addWidget(FlatSpeedButton2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 24);
    layout->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(FlatSpeedButton1, &QPushButton::clicked, this, &TFormSearchIP::FlatSpeedButton1Click);
    connect(FlatSpeedButton2, &QPushButton::clicked, this, &TFormSearchIP::FlatSpeedButton2Click);
}

QString TFormSearchIP::address() const
{
    return FlatEdit1->text();
}

bool TFormSearchIP::isRange(const QString &text)
{
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('-'));
}

void TFormSearchIP::FlatSpeedButton1Click()
{
    // Empty text does nothing at all: no warning, and the dialog stays open.
    if (FlatEdit1->text().isEmpty())
        return;
    if (isRange(FlatEdit1->text())) {
        QString error;
        const auto range = AddressRange::parse(FlatEdit1->text(), &error);
        // When parsing fails, neither size check runs and the message is whatever parse left in
        // error; a parsed range is refused when it is above LargestWithoutForce or holds no host.
        if (range && AddressSweep::hostCount({*range}) > AddressRange::LargestWithoutForce)
            error = QStringLiteral("The range holds %1 addresses; at most %2 (a /16) are swept from here.")
                        .arg(AddressSweep::hostCount({*range}))
                        .arg(AddressRange::LargestWithoutForce);
        else if (range && AddressSweep::hostCount({*range}) == 0)
            error = QStringLiteral("The range holds no address a device can have.");
        // The range text is accepted as typed, so address() returns it unchanged for the caller to
        // parse again.
        if (error.isEmpty()) {
            accept();
            return;
        }
        // "\r" separates the general warning from the reason.
        m_prompter.message(Prompter::Box::Warning, "IP is not valid.\r" + error);
        FlatEdit1->setFocus();
        return;
    }
    if (FieldCodec::isValidIp(FlatEdit1->text())) {
        // Rewriting before accept is what makes address() return the plain dotted form for a
        // single address.
        FlatEdit1->setText(FieldCodec::plainIp(FlatEdit1->text()));
        accept();
        return;
    }
    m_prompter.message(Prompter::Box::Warning, "IP is not valid.");
    FlatEdit1->setFocus();
}

void TFormSearchIP::FlatSpeedButton2Click()
{
    reject();
}

bool TFormSearchIP::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FlatEdit1) {
        const auto type = event->type();
        // Losing focus forgets a pending press, so a release that arrives once the focus comes
        // back is not taken as a click.
        if (type == QEvent::FocusOut)
            m_enterPressed = false;
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            const auto key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The press is swallowed so the dialog does not take it as "accept".
                // Only the release of an Enter pressed here counts: the Enter that
                // closed the "IP is not valid." box was pressed in that box, and its
                // release, arriving here once the focus is back, would open it again.
                const auto *keyEvent = static_cast<QKeyEvent *>(event);
                if (type == QEvent::KeyPress && !keyEvent->isAutoRepeat())
                    m_enterPressed = true;
                if (type == QEvent::KeyRelease && !keyEvent->isAutoRepeat() && m_enterPressed) {
                    m_enterPressed = false;
                    FlatSpeedButton1Click();
                }
                // Both press and release of Enter, auto-repeats included, are consumed here, so
                // the dialog never sees them.
                return true;
            }
        }
    }
    // Every other event, and every event of other objects, goes on to the default handling.
    return QDialog::eventFilter(watched, event);
}
