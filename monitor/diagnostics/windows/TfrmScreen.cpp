/*
 * Runs the scope display settings dialog. Each programmatic show reloads the stored font and four
 * colours into working fields and into the four pickers. The font button and the pickers then
 * change those fields, and every change redraws a three-row preview grid and two text samples. The
 * working colour fields only drive that preview: Save builds the settings record from the dialog
 * font and the pickers' own colours, and accepts only when the editor stores it. Close rejects
 * without writing anything.
 */
#include "monitor/diagnostics/windows/TfrmScreen.h"

#include "common/widgets/ColourRef.h"
#include "monitor/core/SettingsStore.h"
#include "monitor/diagnostics/windows/AdvColorSelector.h"
#include "monitor/diagnostics/windows/ScopeFont.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>

TfrmScreen::TfrmScreen(SettingsEditor &settings, Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_editor(settings), m_settings(settings.settings()), m_prompter(prompter)
{
    setObjectName("frmScreen");
    setWindowTitle("Screen Settings");
    setFixedSize(346, 270);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE2, 0xE2, 0xE2)); // 14869218
    setPalette(pal);

    // Rows alternate Tx, Rx, Tx so both directions can be compared. Headers, scroll bars, editing,
    // selection and focus are off because the grid only displays.
    AdvStringGrid1 = new QTableWidget(3, 2, this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setAccessibleName("Preview");
    AdvStringGrid1->setGeometry(4, 4, 337, 68);
    AdvStringGrid1->horizontalHeader()->hide();
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AdvStringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    AdvStringGrid1->setFocusPolicy(Qt::NoFocus);
    AdvStringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A minimum section size of 1 lets redrawPreview set row heights below the header's
    // style-dependent minimum, so three rows fit inside the 68-pixel grid.
    AdvStringGrid1->verticalHeader()->setMinimumSectionSize(1);

    auto *fontLabel = new QLabel("Font :", this);
    fontLabel->setGeometry(12, 84, 40, 22);
    Button1 = new QPushButton("...", this);
    Button1->setObjectName("Button1");
    Button1->setAccessibleName("Font");
    Button1->setToolTip("Font name, style, size");
    Button1->setGeometry(56, 84, 32, 22);
    auto *fontHint = new QLabel("<- Font name, style, size..", this);
    fontHint->setGeometry(96, 84, 220, 22);
    connect(Button1, &QPushButton::clicked, this, &TfrmScreen::Button1Click);

    auto *group = new QGroupBox("Color", this);
    group->setGeometry(8, 114, 330, 112);
    // Each row ties a caption to the member that receives its picker and the slot its select
    // signal goes to. Only the two text-colour rows also name a member for a sample label.
    struct Row {
        const char *caption;
        AdvColorSelector **picker;
        void (TfrmScreen::*handler)(int);
        QLabel **sample;
    };
    const Row rows[4] = {
        {"Tx Font", &AdvColorSelector1, &TfrmScreen::AdvColorSelector1Select, &ColorLabel2},
        {"Tx Back ground", &AdvColorSelector2, &TfrmScreen::AdvColorSelector2Select, nullptr},
        {"Rx Font", &AdvColorSelector3, &TfrmScreen::AdvColorSelector3Select, &ColorLabel3},
        {"Rx Back ground", &AdvColorSelector4, &TfrmScreen::AdvColorSelector4Select, nullptr},
    };
    // Rows sit 22 pixels apart from y = 20. The fourth picker starts at y = 86 and, 20 pixels
    // high, ends at 106, inside the 112-pixel group.
    for (int i = 0; i < 4; ++i) {
        const int y = 20 + i * 22;
        auto *label = new QLabel(rows[i].caption, group);
        label->setGeometry(10, y, 100, 20);
        auto *picker = new AdvColorSelector(group);
        picker->setObjectName(QStringLiteral("AdvColorSelector%1").arg(i + 1));
        picker->setAccessibleName(rows[i].caption);
        picker->setGeometry(112, y, 140, 20);
        label->setBuddy(picker);
        *rows[i].picker = picker;
        connect(picker, &AdvColorSelector::select, this, rows[i].handler);
        if (rows[i].sample) {
            auto *sample = new QLabel("COLOR", group);
            // Only rows 0 and 2 carry a sample member, so i == 0 is enough to tell the Tx sample
            // from the Rx one.
            sample->setObjectName(i == 0 ? "ColorLabel2" : "ColorLabel3");
            sample->setAccessibleName(QStringLiteral("%1 sample").arg(rows[i].caption));
            QFont f("Verdana");
            f.setBold(true);
            sample->setFont(f);
            sample->setAlignment(Qt::AlignCenter);
            sample->setAutoFillBackground(true);
            sample->setGeometry(262, y, 60, 20);
            *rows[i].sample = sample;
        }
    }

    sButton3 = new QPushButton("Save", this);
    sButton3->setObjectName("sButton3");
    sButton3->setGeometry(180, 238, 75, 24);
    sButton1 = new QPushButton("Close", this);
    sButton1->setObjectName("sButton1");
    sButton1->setGeometry(263, 238, 75, 24);
    // With auto-default off, neither button becomes the default just because it has focus, so
    // Enter does not save or close by itself.
    for (QPushButton *b : {sButton3, sButton1})
        b->setAutoDefault(false);
    connect(sButton3, &QPushButton::clicked, this, &TfrmScreen::sButton3Click);
    connect(sButton1, &QPushButton::clicked, this, &TfrmScreen::sButton1Click);

    if (parent)
        move(parent->geometry().center() - rect().center());
}

void TfrmScreen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising.
    // Reloading then would throw away unsaved choices, so only a programmatic show reloads.
    if (!event->spontaneous())
        FormShow();
}

void TfrmScreen::FormShow()
{
    m_editor.reloadScopeDisplay();
    const ScopeDisplaySettings &s = m_settings.scope;
    TxFontColor = s.txFontColor;
    TxBackColor = s.txBackColor;
    RxFontColor = s.rxFontColor;
    RxBackColor = s.rxBackColor;
    DialogFont = ScopeFont::choice(s);
    AdvColorSelector1->setColour(TxFontColor);
    AdvColorSelector2->setColour(TxBackColor);
    AdvColorSelector3->setColour(RxFontColor);
    AdvColorSelector4->setColour(RxBackColor);
    redrawPreview();
}

void TfrmScreen::paintSample(QLabel *label, quint32 text, quint32 background)
{
    // On the dialog's light grey, the default white Tx text could hardly be seen.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ColourRef::toColor(text));
    pal.setColor(QPalette::Window, ColourRef::toColor(background));
    label->setPalette(pal);
}

void TfrmScreen::redrawPreview()
{
    // clearContents deletes the old items, so each redraw builds fresh items instead of piling
    // them up.
    AdvStringGrid1->clearContents();
    AdvStringGrid1->setFont(ScopeFont::toFont(DialogFont));
    AdvStringGrid1->setColumnWidth(0, 50);
    // The data column takes whatever the viewport leaves after the 50-pixel label column, since
    // horizontal scrolling is off.
    AdvStringGrid1->setColumnWidth(1, AdvStringGrid1->viewport()->width() - 50);
    // Each row gets a third of the viewport height, at least 1 pixel. A 66-pixel viewport gives
    // 22-pixel rows, and any remainder stays blank at the bottom.
    const int rowHeight = std::max(1, (AdvStringGrid1->viewport()->height()) / 3);
    for (int r = 0; r < 3; ++r) {
        // Rows 0 and 2 are Tx and row 1 is Rx. Both cells of a row take that direction's colours,
        // and only column 0 carries the label.
        const bool tx = r % 2 == 0;
        AdvStringGrid1->setRowHeight(r, rowHeight);
        for (int c = 0; c < 2; ++c) {
            auto *item = new QTableWidgetItem(c == 0 ? QString(tx ? "Tx" : "Rx") : QString());
            item->setTextAlignment(Qt::AlignCenter);
            item->setBackground(ColourRef::toColor(tx ? TxBackColor : RxBackColor));
            item->setForeground(ColourRef::toColor(tx ? TxFontColor : RxFontColor));
            AdvStringGrid1->setItem(r, c, item);
        }
    }
    AdvStringGrid1->viewport()->update();
    paintSample(ColorLabel2, TxFontColor, TxBackColor);
    paintSample(ColorLabel3, RxFontColor, RxBackColor);
}

void TfrmScreen::textColourSelected(AdvColorSelector *picker, quint32 &working, int item)
{
    // The More colours entry opens the colour dialog, seeded with the picker's colour. If the
    // dialog is cancelled, the assignment is skipped and the working colour keeps its previous
    // value.
    if (item == AdvColorSelector::MoreColorsItem) {
        const std::optional<quint32> chosen = m_prompter.chooseColour(picker->colour());
        if (!chosen) {
            redrawPreview();
            return;
        }
        picker->setColour(*chosen);
    }
    // The colour is read back from the picker, so the working field matches what the picker now
    // shows.
    working = picker->colour();
    redrawPreview();
}

void TfrmScreen::backColourSelected(AdvColorSelector *picker, quint32 &working, int item)
{
    // This reaches the same outcome as textColourSelected by assigning the chosen colour directly.
    // A cancelled dialog changes nothing, and the preview is redrawn either way.
    if (item == AdvColorSelector::MoreColorsItem) {
        if (const std::optional<quint32> chosen = m_prompter.chooseColour(picker->colour())) {
            picker->setColour(*chosen);
            working = *chosen;
        }
    } else {
        working = picker->colour();
    }
    redrawPreview();
}

void TfrmScreen::AdvColorSelector1Select(int item) { textColourSelected(AdvColorSelector1, TxFontColor, item); }
void TfrmScreen::AdvColorSelector2Select(int item) { backColourSelected(AdvColorSelector2, TxBackColor, item); }
void TfrmScreen::AdvColorSelector3Select(int item) { textColourSelected(AdvColorSelector3, RxFontColor, item); }
void TfrmScreen::AdvColorSelector4Select(int item) { backColourSelected(AdvColorSelector4, RxBackColor, item); }

void TfrmScreen::Button1Click()
{
    // A cancelled font dialog keeps the previous font; the preview is redrawn in both cases.
    if (const std::optional<FontChoice> chosen = m_prompter.chooseFont(DialogFont))
        DialogFont = *chosen;
    redrawPreview();
}

void TfrmScreen::sButton3Click()
{
    ScopeDisplaySettings display;
    display.fontName = DialogFont.family;
    display.fontSize = DialogFont.pointSize;
    display.fontStyle = DialogFont.style;
    display.txFontColor = AdvColorSelector1->colour();
    display.rxFontColor = AdvColorSelector3->colour();
    display.txBackColor = AdvColorSelector2->colour();
    display.rxBackColor = AdvColorSelector4->colour();
    const bool ok = m_editor.saveScopeDisplay(display);
    if (!ok) {
        // Saying nothing would leave the operator believing the settings were kept.
        m_prompter.message(Prompter::Box::Warning,
                           QStringLiteral("The screen settings could not be saved to %1.").arg(m_settings.path()));
        // The dialog stays open after a failed save, so the operator can try again or close.
        return;
    }
    accept();
}

// Close discards the working changes; nothing has been written, and the next programmatic show
// reloads the stored values.
void TfrmScreen::sButton1Click() { reject(); }
