/*
 * Builds a fixed-size about dialog of hand-placed labels and a flat Close button that accepts it,
 * then centres it on the primary screen's available area. paintEvent paints a tinted band near the
 * top and a thin darker rule above the maker label after the base dialog has filled its white
 * background. The child labels paint over both.
 */
#include "monitor/diagnostics/windows/TAboutFrm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {
const QColor bandColour(0xEE, 0xEC, 0xE1); // 14806254 as 0x00BBGGRR
} // namespace

TAboutFrm::TAboutFrm(QWidget *parent, const QString &versionText) : QDialog(parent)
{
    setObjectName("AboutFrm");
    setWindowTitle("About Corvanel");
    setFixedSize(427, 258);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *product = new QLabel("Corvanel", this);
    product->setObjectName("lblProduct");
    QFont productFont("Arial");
    productFont.setPixelSize(32);
    productFont.setItalic(true);
    productFont.setBold(true);
    product->setFont(productFont);
    product->setStyleSheet("color: rgb(40, 70, 130);");
    product->setGeometry(60, 128, 220, 44);

    lblVersion = new QLabel("Version " + versionText, this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setGeometry(284, 146, 130, 20);

    auto *maker = new QLabel("Norvaltech", this);
    maker->setObjectName("lblMaker");
    maker->setGeometry(20, 216, 200, 20);
    maker->setStyleSheet("color: rgb(100, 100, 100);");

    FlatSpeedButton2 = new QPushButton("Close", this);
    FlatSpeedButton2->setObjectName("FlatSpeedButton2");
    FlatSpeedButton2->setFlat(true);
    // The button is anchored 12 pixels in from the bottom-right corner. It uses width() and
    // height() after setFixedSize, so it follows any change to the fixed size.
    FlatSpeedButton2->setGeometry(width() - 89 - 12, height() - 25 - 12, 89, 25);
    FlatSpeedButton2->setStyleSheet("QPushButton { border: 1px solid rgb(180, 180, 180); }");
    connect(FlatSpeedButton2, &QPushButton::clicked, this, &TAboutFrm::FlatSpeedButton2Click);

    // No move happens when there is no primary screen. Subtracting rect().center() puts the
    // dialog's centre on the screen's centre.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAboutFrm::FlatSpeedButton2Click()
{
    accept();
}

void TAboutFrm::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // Painted after QDialog::paintEvent, so the band lies over the white window fill.
    painter.fillRect(QRect(0, 14, width(), 45), bandColour);
    // darker(115) makes the one-pixel rule a shade darker than the band.
    painter.fillRect(QRect(12, 192, width() - 24, 1), bandColour.darker(115));
}
