#pragma once

#include <QToolButton>

class QMenu;

// A drop-down colour picker: item 0 "Automatic" (black), items 1 to 40 fixed
// colours, item 41 "More Colors..." (the owner opens the colour dialog). Picking
// an item emits select(index); for items 0 to 40 the picker already shows the
// item's colour, for item 41 the owner decides with setColour().
class AdvColorSelector final : public QToolButton {
    Q_OBJECT
public:
    static constexpr int AutomaticItem = 0;
    static constexpr int MoreColorsItem = 41;
    static constexpr int ItemCount = 42;

    explicit AdvColorSelector(QWidget *parent = nullptr);

    // Colours as 0x00BBGGRR.
    quint32 colour() const { return m_colour; }
    void setColour(quint32 colour);
    // The colour of palette item 0..40.
    static quint32 paletteColour(int item);
    QString itemText(int item) const;

    // Picks an item as a click in the drop-down would.
    void selectItem(int item);
    QMenu *dropDown() const { return m_menu; }

signals:
    void select(int item);

private:
    void showColour();

    QMenu *m_menu = nullptr;
    quint32 m_colour = 0;
};
