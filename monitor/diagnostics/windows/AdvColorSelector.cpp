/*
 * A tool button with a drop-down menu of 42 items (Automatic, 40 named palette colours, More
 * Colors...) whose label and icon show the current colour. Each menu action calls selectItem()
 * with its index. That stores the palette colour (except for More Colors...) and emits select(),
 * and showColour() then redraws the button from m_colour. Colours are held as 0x00BBGGRR, so the
 * table's RRGGBB entries pass through toRef().
 */
#include "monitor/diagnostics/windows/AdvColorSelector.h"

#include "common/widgets/ColourRef.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace {
struct NamedColour {
    const char *name;
    quint32 rgb; // 0xRRGGBB, as people write colours
};
// Five rows of eight, dark to light, the usual office palette.
const NamedColour fixedColours[40] = {
    {"Black", 0x000000},       {"Brown", 0x993300},      {"Olive Green", 0x333300}, {"Dark Green", 0x003300},
    {"Dark Teal", 0x003366},   {"Dark Blue", 0x000080},  {"Indigo", 0x333399},      {"Gray-80%", 0x333333},
    {"Dark Red", 0x800000},    {"Orange", 0xFF6600},     {"Dark Yellow", 0x808000}, {"Green", 0x008000},
    {"Teal", 0x008080},        {"Blue", 0x0000FF},       {"Blue-Gray", 0x666699},   {"Gray-50%", 0x808080},
    {"Red", 0xFF0000},         {"Light Orange", 0xFF9900}, {"Lime", 0x99CC00},      {"Sea Green", 0x339966},
    {"Aqua", 0x33CCCC},        {"Light Blue", 0x3366FF}, {"Violet", 0x800080},      {"Gray-40%", 0x969696},
    {"Pink", 0xFF00FF},        {"Gold", 0xFFCC00},       {"Yellow", 0xFFFF00},      {"Bright Green", 0x00FF00},
    {"Turquoise", 0x00FFFF},   {"Sky Blue", 0x00CCFF},   {"Plum", 0x993366},        {"Gray-25%", 0xC0C0C0},
    {"Rose", 0xFF99CC},        {"Tan", 0xFFCC99},        {"Light Yellow", 0xFFFF99}, {"Light Green", 0xCCFFCC},
    {"Light Turquoise", 0xCCFFFF}, {"Pale Blue", 0x99CCFF}, {"Lavender", 0xCC99FF}, {"White", 0xFFFFFF},
};

// Swaps the red and blue bytes: 0x993300 becomes 0x003399.
quint32 toRef(quint32 rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

QIcon swatch(quint32 ref)
{
    // A 16×16 square in the colour, with a grey border drawn on it.
    QPixmap pixmap(16, 16);
    pixmap.fill(ColourRef::toColor(ref));
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}
} // namespace

AdvColorSelector::AdvColorSelector(QWidget *parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_menu = new QMenu(this);
    for (int item = 0; item < ItemCount; ++item) {
        QAction *action = m_menu->addAction(itemText(item));
        // Items 0 to 40 get a swatch. Item 0's is black, since paletteColour(0) is 0.
        if (item < MoreColorsItem)
            action->setIcon(swatch(paletteColour(item)));
        if (item == AutomaticItem || item == MoreColorsItem)
            m_menu->addSeparator();
        // Each action passes its own index, captured by value.
        connect(action, &QAction::triggered, this, [this, item] { selectItem(item); });
    }
    setMenu(m_menu);
    showColour();
}

quint32 AdvColorSelector::paletteColour(int item)
{
    // Automatic and More Colors... have no palette entry and give 0; item n reads table entry n -
    // 1.
    if (item <= AutomaticItem || item >= MoreColorsItem)
        return 0;
    return toRef(fixedColours[item - 1].rgb);
}

QString AdvColorSelector::itemText(int item) const
{
    if (item == AutomaticItem)
        return QStringLiteral("Automatic");
    if (item == MoreColorsItem)
        return QStringLiteral("More Colors...");
    if (item > 0 && item < MoreColorsItem)
        return QString::fromLatin1(fixedColours[item - 1].name);
    return {};
}

void AdvColorSelector::setColour(quint32 colour)
{
    // The top byte is dropped, so only 0x00BBGGRR values are stored.
    m_colour = colour & 0xFFFFFFu;
    showColour();
}

void AdvColorSelector::selectItem(int item)
{
    if (item < 0 || item >= ItemCount)
        return;
    // For More Colors... the colour stays as it is until the owner calls setColour(); select() is
    // emitted either way.
    if (item != MoreColorsItem)
        setColour(paletteColour(item));
    emit select(item);
}

void AdvColorSelector::showColour()
{
    setIcon(swatch(m_colour));
    // By default the label is the colour as "#RRGGBB" hex, and a palette colour shows its name
    // instead. Colour 0 reads "Black", not "Automatic", because the loop starts at item 1. A later
    // item would win over an earlier one of the same colour.
    QString name = QStringLiteral("#%1").arg(ColourRef::toColor(m_colour).name().mid(1).toUpper());
    for (int item = 1; item < MoreColorsItem; ++item)
        if (paletteColour(item) == m_colour)
            name = itemText(item);
    setText(name);
}
