/*
 * Tests that drive the screen-settings dialog the way a user would, then check what reaches its
 * colour pickers, its sample labels, its preview grid and the stored Scope settings. Each test
 * calls make() to write a config into a temporary folder, load it into the store, and build and
 * show the dialog. Colour and font dialogs are answered from the prompter's queues, so an answer
 * must be enqueued before the control that asks for it is used. Colours travel as 0x00BBGGRR
 * numbers and are compared as QColors once drawn, with pixel-counting and contrast helpers
 * checking what is really painted.
 */
#include "monitor/diagnostics/windows/TfrmScreen.h"

#include "common/fakes/ScriptedPrompter.h"
#include "common/widgets/ColourRef.h"
#include "monitor/core/SettingsStore.h"
#include "monitor/diagnostics/windows/AdvColorSelector.h"
#include "tests/monitor_windows/Screenshot.h"
#include "tests/support/SpokenName.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QImage>

#include <cmath>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {
class ScreenDialogTest : public ::testing::Test {
protected:
    // The default config has only a [Config] section, so the dialog starts from the Scope
    // defaults. The order matters: the file is written before loadAll, and the dialog is built
    // after it so that it sees the file's contents.
    void make(const QByteArray &config = "[Config]\r\nserver_port=4000\r\n")
    {
        dir.write("Cfg/Config.ini", config);
        settings.loadAll();
        dialog = std::make_unique<TfrmScreen>(settings, prompter);
        dialog->show();
        // The window must be exposed before grab() in background() can capture real pixels.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    QColor sampleColour(QLabel *label) const { return label->palette().color(QPalette::WindowText); }
    QColor previewText(int row) const { return dialog->AdvStringGrid1->item(row, 0)->foreground().color(); }
    QColor previewBack(int row) const { return dialog->AdvStringGrid1->item(row, 1)->background().color(); }
    // Reads the raw stored text; the Close test relies on a key that was never written reading as
    // an empty string.
    QString key(const char *name) const { return settings.read("Scope", name); }

    TempDir dir;
    // Test 57 expects this second argument, "DejaVu Sans", as the dialog's default font family.
    SettingsStore settings{dir.file("Cfg/Config.ini"), "DejaVu Sans"};
    ScriptedPrompter prompter;
    std::unique_ptr<TfrmScreen> dialog;
};
} // namespace

TEST_F(ScreenDialogTest, WithoutScopeKeysShowsWhiteAndYellowOnBlack)
{
    make();
    EXPECT_EQ(dialog->windowTitle(), "Screen Settings");
    EXPECT_EQ(dialog->size(), QSize(346, 270));
    // 16777215 is 0xFFFFFF, which is white. 65535 is 0x00FFFF, and read as 0x00BBGGRR that is full
    // red plus full green, which is yellow. Both backgrounds are 0, black.
    EXPECT_EQ(dialog->AdvColorSelector1->colour(), 16777215u);
    EXPECT_EQ(dialog->AdvColorSelector3->colour(), 65535u);
    EXPECT_EQ(dialog->AdvColorSelector2->colour(), 0u);
    EXPECT_EQ(dialog->AdvColorSelector4->colour(), 0u);
    EXPECT_EQ(dialog->DialogFont, (FontChoice{"DejaVu Sans", 14, 0}));
    EXPECT_EQ(dialog->AdvStringGrid1->font().pointSize(), 14);
    EXPECT_EQ(sampleColour(dialog->ColorLabel2), QColor(Qt::white));
    EXPECT_EQ(sampleColour(dialog->ColorLabel3), QColor(Qt::yellow));
    // Preview rows alternate Tx, Rx, Tx, so Tx colours show in rows 0 and 2 and Rx colours in row
    // 1.
    EXPECT_EQ(dialog->AdvStringGrid1->item(0, 0)->text(), "Tx");
    EXPECT_EQ(dialog->AdvStringGrid1->item(1, 0)->text(), "Rx");
    EXPECT_EQ(dialog->AdvStringGrid1->item(2, 0)->text(), "Tx");
    EXPECT_EQ(previewText(0), QColor(Qt::white));
    EXPECT_EQ(previewText(1), QColor(Qt::yellow));
    EXPECT_EQ(previewBack(1), QColor(Qt::black));
    EXPECT_EQ(dialog->AdvStringGrid1->columnWidth(0), 50);
}

namespace {
// Contrast of two colours as the usual readability guidelines measure it (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance from linearised sRGB channels. White gives 1 and black gives 0, so white
    // on black is (1+0.05)/(0+0.05) = 21. Yellow has a luminance of about 0.928, so yellow on
    // black gives about 19.6.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The colour most of a widget's pixels have, as the dialog draws it.
QColor background(QWidget &window, QWidget *part)
{
    // Grabs only the part's rectangle, mapped into window coordinates, so the pixels are whatever
    // the dialog paints under the label, not the label's palette.
    const QImage picture = window.grab(QRect(part->mapTo(&window, QPoint(0, 0)), part->size())).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    // counts.value() gives 0 for a missing key, so the first colour with any count replaces the
    // initial 0. Ties keep whichever colour the hash iteration met first.
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(most))
            most = it.key();
    return QColor(most);
}
} // namespace

TEST_F(ScreenDialogTest, TheColourSamplesShowTheirTextOnTheirOwnBackground)
{
    make();
    const struct {
        const char *name;
        QLabel *sample;
        QColor text;
    } samples[] = {{"Tx", dialog->ColorLabel2, Qt::white}, {"Rx", dialog->ColorLabel3, Qt::yellow}};
    for (const auto &s : samples) {
        SCOPED_TRACE(s.name);
        const QColor drawnOn = background(*dialog, s.sample);
        EXPECT_EQ(drawnOn, QColor(Qt::black)) << "the scope's background, not the dialog's light grey";
        EXPECT_GE(contrast(s.text, drawnOn), 4.5) << "readable";
    }
    // A new Tx background is the sample's background at once.
    prompter.colourAnswers << 0x00800000u; // navy
    // This consumes the queued 0x00800000; read as 0x00BBGGRR that is blue 0x80, which is why the
    // expected colour is QColor(0, 0, 0x80).
    dialog->AdvColorSelector2->selectItem(AdvColorSelector::MoreColorsItem);
    EXPECT_EQ(background(*dialog, dialog->ColorLabel2), QColor(0, 0, 0x80));
    EXPECT_EQ(background(*dialog, dialog->ColorLabel3), QColor(Qt::black)) << "Rx keeps its own";
}

TEST_F(ScreenDialogTest, ThePaletteHasAutomaticFortyColoursAndMore)
{
    make();
    AdvColorSelector *picker = dialog->AdvColorSelector1;
    // The items are Automatic at index 0, palette colours 1 to 40, and More Colors at 41. With
    // separators skipped that is 1 + 40 + 1 = 42 entries.
    EXPECT_EQ(picker->itemText(0), "Automatic");
    EXPECT_EQ(picker->itemText(41), "More Colors...");
    // Automatic maps to 0. Test 168 shows the effect: choosing it gives a TxFontColor of 0 and a
    // black sample.
    EXPECT_EQ(AdvColorSelector::paletteColour(0), 0u);
    QSet<quint32> colours;
    for (int i = 1; i <= 40; ++i)
        colours.insert(AdvColorSelector::paletteColour(i));
    EXPECT_EQ(colours.size(), 40) << "forty different colours";
    int items = 0;
    for (QAction *a : picker->dropDown()->actions())
        items += a->isSeparator() ? 0 : 1;
    EXPECT_EQ(items, 42);
}

TEST_F(ScreenDialogTest, MoreColorsOnTheRxTextPickerSetsOnlyRx)
{
    make();
    prompter.colourAnswers.enqueue(quint32(0x0000FF)); // red as 0x00BBGGRR
    dialog->AdvColorSelector3->selectItem(AdvColorSelector::MoreColorsItem);
    EXPECT_EQ(dialog->AdvColorSelector3->colour(), 0x0000FFu);
    EXPECT_EQ(dialog->RxFontColor, 0x0000FFu);
    EXPECT_EQ(sampleColour(dialog->ColorLabel3), QColor(Qt::red));
    EXPECT_EQ(previewText(1), QColor(Qt::red));
    EXPECT_EQ(dialog->AdvColorSelector1->colour(), 16777215u) << "the Tx picker is not touched";
    EXPECT_EQ(sampleColour(dialog->ColorLabel2), QColor(Qt::white));

    // Cancelling the colour dialog keeps the previous choice.
    prompter.colourAnswers.enqueue(std::nullopt);
    dialog->AdvColorSelector3->selectItem(AdvColorSelector::MoreColorsItem);
    EXPECT_EQ(dialog->RxFontColor, 0x0000FFu);
    prompter.colourAnswers.enqueue(std::nullopt);
    // The Rx background picker is also cancelled, and it keeps its default of 0.
    dialog->AdvColorSelector4->selectItem(AdvColorSelector::MoreColorsItem);
    EXPECT_EQ(dialog->RxBackColor, 0u);
}

TEST_F(ScreenDialogTest, FixedColoursAndBackgroundsReachThePreview)
{
    make();
    // Only the Tx background changes, so rows 0 and 2 turn blue and Rx row 1 stays black.
    dialog->AdvColorSelector2->selectItem(14); // Blue
    EXPECT_EQ(dialog->TxBackColor, AdvColorSelector::paletteColour(14));
    EXPECT_EQ(previewBack(0), QColor(0, 0, 255));
    EXPECT_EQ(previewBack(2), QColor(0, 0, 255));
    EXPECT_EQ(previewBack(1), QColor(Qt::black));
    dialog->AdvColorSelector1->selectItem(AdvColorSelector::AutomaticItem);
    EXPECT_EQ(dialog->TxFontColor, 0u);
    EXPECT_EQ(sampleColour(dialog->ColorLabel2), QColor(Qt::black));
}

TEST_F(ScreenDialogTest, SaveAfterOnlyAFontChangeKeepsTheColours)
{
    // Non-default stored colours show that saving writes back the loaded values and not the
    // defaults.
    make("[Scope]\r\ntxFontColor=255\r\nrxFontColor=65280\r\ntxBackColor=8421504\r\nrxBackColor=0\r\n");
    // The style flags 1 | 2 are expected to be stored as "3".
    prompter.fontAnswers.enqueue(FontChoice{"DejaVu Sans Mono", 11, 1 | 2});
    dialog->Button1->click();
    EXPECT_EQ(dialog->AdvStringGrid1->font().family(), "DejaVu Sans Mono");
    // sButton3 accepts and saves, while sButton1 in the next test rejects without writing.
    dialog->sButton3->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(key("fontName"), "DejaVu Sans Mono");
    EXPECT_EQ(key("fontSize"), "11");
    EXPECT_EQ(key("fontStyle"), "3");
    EXPECT_EQ(key("txFontColor"), "255");
    EXPECT_EQ(key("rxFontColor"), "65280");
    EXPECT_EQ(key("txBackColor"), "8421504");
    EXPECT_EQ(key("rxBackColor"), "0");
    EXPECT_EQ(settings.scope.fontName, "DejaVu Sans Mono") << "the shared record is reloaded";
    EXPECT_EQ(settings.scope.txBackColor, 8421504u);
}

TEST_F(ScreenDialogTest, CloseWritesNothingAndAFontDialogCancelChangesNothing)
{
    make();
    prompter.fontAnswers.enqueue(std::nullopt);
    dialog->Button1->click();
    EXPECT_EQ(dialog->DialogFont.pointSize, 14);
    dialog->AdvColorSelector1->selectItem(17); // Red
    // The Red pick made just above must not survive Close: the key stays absent and the shared
    // record keeps white.
    dialog->sButton1->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(key("txFontColor"), "");
    EXPECT_EQ(settings.scope.txFontColor, 16777215u);
}

TEST_F(ScreenDialogTest, EveryControlHasAnAccessibleNameAndAScreenshot)
{
    make();
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        // Only buttons, colour pickers and tables are required to have a spoken name; labels and
        // other children are skipped.
        if (qobject_cast<QPushButton *>(w) || qobject_cast<AdvColorSelector *>(w) || qobject_cast<QTableWidget *>(w)) {
            EXPECT_FALSE(spokenName(w).isEmpty()) << w->objectName().toStdString();
        }
    }
    EXPECT_TRUE(saveScreenshot(*dialog, "scope-screen-settings.png"));
}
