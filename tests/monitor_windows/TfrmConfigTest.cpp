/*
 * Tests the settings dialog against a temporary Config.ini and Wav folder. The fixture writes
 * both, loads a SettingsStore from the file, and builds the dialog over that store with a scripted
 * prompter and a recording sound player. It then shows the dialog as the active window. Each test
 * drives the widgets: text fields, check boxes, the event radio buttons, the sound combo box and
 * the Save (sButton3) and Close (sButton1) buttons. It then checks the widgets, the prompter's
 * recorded texts, the sounds played, the raw file text and the store's in-memory values. Edits
 * live only in the dialog until a successful save writes them to both the file and the store.
 */
#include "monitor/diagnostics/windows/TfrmConfig.h"

#include "common/IniFile.h"
#include "common/fakes/RecordingSoundPlayer.h"
#include "common/fakes/ScriptedPrompter.h"
#include "monitor/core/SettingsStore.h"
#include "tests/monitor_windows/Screenshot.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {
// Every test starts from the same file, loaded store and shown dialog, so each test only has to
// make the changes it checks.
class SettingsDialogTest : public ::testing::Test {
protected:
    SettingsDialogTest()
    {
        // The values differ from every default and from each other on purpose: port 5000 rather
        // than 4000, DeviceLog on and PortLog off, and port_reset naming a wave file that is not
        // in the Wav folder.
        dir.write("Cfg/Config.ini",
                  "[Config]\r\nserver_port=5000\r\nAlive_time=5\r\npassword=old\r\n"
                  "[Log]\r\nDeviceLog=1\r\nPortLog=0\r\n"
                  "[Sound]\r\nconnect_error=alarm.wav\r\nconnect_ok=Beep\r\nport_reset=gone.wav\r\n");
        dir.write("Wav/alarm.wav", "RIFF");
        dir.write("Wav/chime.wav", "RIFF");
        // The text file is in the folder so the list test can show that only the two .wav files
        // join None and Beep in the combo box.
        dir.write("Wav/readme.txt", "not a sound");
        // The store is loaded before the dialog is built, so the first show finds the file's
        // values.
        settings.loadAll();
        dialog = std::make_unique<TfrmConfig>(settings, dir.file("Wav"), prompter, sound);
        dialog->show();
        // The dialog must be the active window before keyboard focus means anything; the save test
        // checks which field holds the focus after each refusal.
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    // Returns the raw bytes as text, so a test can compare before and after and show that nothing
    // at all was written.
    QString fileText() const { return QString::fromUtf8(dir.read("Cfg/Config.ini")); }
    // Returns the entries in the order the combo box holds them.
    QStringList listItems() const
    {
        QStringList out;
        for (int i = 0; i < dialog->sComboBox1->count(); ++i)
            out << dialog->sComboBox1->itemText(i);
        return out;
    }

    // Member order matters: settings is initialised from dir.file, so dir comes first. The dialog
    // is declared last, so it is destroyed before the store and the fakes it was given.
    TempDir dir;
    SettingsStore settings{dir.file("Cfg/Config.ini")};
    ScriptedPrompter prompter;
    RecordingSoundPlayer sound;
    std::unique_ptr<TfrmConfig> dialog;
};
} // namespace

TEST_F(SettingsDialogTest, ShowingLoadsEverythingWithTheStoredPort)
{
    EXPECT_EQ(dialog->sEdit1->text(), "5000") << "saving another change must not move the monitor to 4000";
    EXPECT_EQ(dialog->sEdit4->text(), "5");
    EXPECT_TRUE(dialog->chkDeviceLog->isChecked());
    EXPECT_FALSE(dialog->chkPortLog->isChecked());
    EXPECT_EQ(dialog->StoredPassword, "old");
    EXPECT_FALSE(dialog->passwordCheckBox->isChecked());
    EXPECT_FALSE(dialog->sEdit2->isEnabled());
    EXPECT_FALSE(dialog->sEdit3->isEnabled());
    // SoundEvent counts from 1 while the buttons are indexed from 0. Event 1 is button 0, whose
    // connect_error sound, alarm.wav, is the current entry.
    EXPECT_EQ(dialog->SoundEvent, 1);
    EXPECT_TRUE(dialog->sRadioButton[0]->isChecked());

    QStringList items = listItems();
    ASSERT_EQ(items.size(), 4);
    // None and Beep always lead in this order. The wave names depend on the folder listing, so
    // they are sorted before the comparison.
    EXPECT_EQ(items.mid(0, 2), QStringList({"None", "Beep"}));
    QStringList waves = items.mid(2);
    waves.sort();
    EXPECT_EQ(waves, QStringList({"alarm.wav", "chime.wav"}));
    EXPECT_EQ(dialog->sComboBox1->currentText(), "alarm.wav");
}

TEST_F(SettingsDialogTest, EventSoundsFollowTheRadioButtonsUntilClose)
{
    // Button 1 is connect_ok, whose stored value Beep is selected.
    dialog->sRadioButton[1]->click();
    EXPECT_EQ(dialog->sComboBox1->currentText(), "Beep");
    // A name no longer in the folder shows "None" but is kept.
    dialog->sRadioButton[2]->click();
    EXPECT_EQ(dialog->sComboBox1->currentText(), "None");
    EXPECT_EQ(dialog->EventSounds[2], "gone.wav");

    // The choice is kept per event: after leaving button 2 and coming back, chime.wav is shown
    // again rather than the file's gone.wav.
    dialog->sComboBox1->setCurrentText("chime.wav");
    dialog->sRadioButton[0]->click();
    dialog->sRadioButton[2]->click();
    EXPECT_EQ(dialog->sComboBox1->currentText(), "chime.wav");

    const QString before = fileText();
    // sButton1 is Close: it rejects the dialog and leaves both the file and the store untouched.
    dialog->sButton1->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(fileText(), before) << "Close writes nothing";
    EXPECT_EQ(settings.sounds.portReset, "gone.wav");
}

TEST_F(SettingsDialogTest, PlayButtonPlaysTheChosenSound)
{
    // Index 0 is None, which plays nothing, so only two sounds are recorded for three clicks.
    dialog->sComboBox1->setCurrentIndex(0);
    dialog->sSpeedButton1->click();
    dialog->sComboBox1->setCurrentText("Beep");
    dialog->sSpeedButton1->click();
    dialog->sComboBox1->setCurrentText("chime.wav");
    dialog->sSpeedButton1->click();
    // Beep is recorded as a beep call. A wave name is played from the Wav folder by its full path,
    // through the recorder's file-wait entry.
    EXPECT_EQ(sound.played, QStringList({"beep:1000:250", "file-wait:" + dir.file("Wav/chime.wav")}));
    EXPECT_TRUE(dialog->sSpeedButton1->isEnabled());
}

// The checks run in a fixed order and stop at the first failure. In "wrong origin password", the
// port is also empty and the alive time is also bad, yet only the password message appears.
// Likewise "empty port" carries the bad alive time "x".
TEST_F(SettingsDialogTest, SaveChecksInOrderAndWritesNothingOnFailure)
{
    struct Case {
        const char *name;
        bool changePassword;
        QString origin, port, alive;
        QString message;
        // A pointer to the member holding the field that should have the focus after the refusal,
        // so one loop can check a different field per case.
        QLineEdit *TfrmConfig::*field;
    };
    const Case cases[] = {
        {"wrong origin password", true, "Old", "", "x", "Invalid origin password", &TfrmConfig::sEdit2},
        {"empty port", false, "", "", "x", "socket number empty", &TfrmConfig::sEdit1},
        {"port zero", false, "", "0", "3", "invalid socket number", &TfrmConfig::sEdit1},
        {"negative port", false, "", "-5", "3", "invalid socket number", &TfrmConfig::sEdit1},
        {"port not a number", false, "", "40a", "3", "invalid socket number", &TfrmConfig::sEdit1},
        {"port above 65535", false, "", "70000", "3", "invalid socket number", &TfrmConfig::sEdit1},
        {"port with a sign", false, "", "+4000", "3", "invalid socket number", &TfrmConfig::sEdit1},
        {"port with a fraction", false, "", "4000.5", "3", "invalid socket number", &TfrmConfig::sEdit1},
        {"alive empty", false, "", "4000", "", "invalid alive check time", &TfrmConfig::sEdit4},
        {"alive not a number", false, "", "4000", "x", "invalid alive check time", &TfrmConfig::sEdit4},
        {"alive too small", false, "", "4000", "1", "invalid alive check time. <Min=2,Max=10 Sec.>", &TfrmConfig::sEdit4},
        {"alive too large", false, "", "4000", "11", "invalid alive check time. <Min=2,Max=10 Sec.>", &TfrmConfig::sEdit4},
    };
    const QString before = fileText();
    for (const Case &c : cases) {
        // Cleared per case, so each case sees exactly its own single message.
        prompter.clear();
        dialog->passwordCheckBox->setChecked(c.changePassword);
        // setChecked emits no click, so the click handler is called by hand to enable or disable
        // the password fields as the tick says.
        dialog->passwordCheckBoxClick();
        dialog->sEdit2->setText(c.origin);
        dialog->sEdit1->setText(c.port);
        dialog->sEdit4->setText(c.alive);
        // Clicking Save with invalid input must keep the dialog open, put the focus on the field
        // at fault, and write nothing.
        dialog->sButton3->click();
        EXPECT_EQ(prompter.texts("plain"), QStringList({c.message})) << c.name;
        EXPECT_TRUE(((*dialog).*(c.field))->hasFocus()) << c.name;
        EXPECT_EQ(fileText(), before) << c.name;
        EXPECT_TRUE(dialog->isVisible()) << c.name;
    }
    // The store, not only the file, still holds the loaded alive time of 5 after twelve refusals.
    EXPECT_EQ(settings.general.aliveTime, 5);
}

TEST_F(SettingsDialogTest, AMissingPortShowsTheDefaultAndABrokenOneIsShownForMending)
{
    // The dialog is closed before the file changes, so the next show reloads the fields from the
    // freshly loaded store.
    dialog->close();
    dir.write("Cfg/Config.ini", "[Config]\r\nAlive_time=5\r\n");
    settings.loadAll();
    dialog->show();
    // With no server_port key the field shows the default 4000.
    EXPECT_EQ(dialog->sEdit1->text(), "4000");
    dialog->close();
    dir.write("Cfg/Config.ini", "[Config]\r\nserver_port=70000\r\n");
    settings.loadAll();
    dialog->show();
    // An out-of-range stored port is shown as it is, not replaced, so the user can mend it; Save
    // then refuses it like a typed one.
    EXPECT_EQ(dialog->sEdit1->text(), "70000");
    dialog->sButton3->click();
    EXPECT_EQ(prompter.texts("plain"), QStringList({"invalid socket number"}));
}

TEST_F(SettingsDialogTest, SaveWritesEveryKeyAndTheInMemoryCopies)
{
    dialog->sEdit1->setText("65535"); // the highest port there is
    dialog->sEdit4->setText("10");
    dialog->chkDeviceLog->setChecked(false);
    dialog->chkPortLog->setChecked(true);
    dialog->sRadioButton[3]->click();
    dialog->sComboBox1->setCurrentText("Beep");
    // Without the password tick the new-password fields are ignored, so the file keeps
    // password=old.
    dialog->sEdit2->setText("ignored without the tick");
    // Valid input: port 65535 is the top of the range and alive time 10 is the top of the 2-10
    // limit.
    dialog->sButton3->click();

    EXPECT_EQ(prompter.texts("information"), QStringList({"Config saved ok."}));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    IniFile ini(dir.file("Cfg/Config.ini"));
    ini.load();
    EXPECT_EQ(ini.read("Config", "server_port"), "65535");
    EXPECT_EQ(ini.read("Config", "Alive_time"), "10");
    EXPECT_EQ(ini.read("Config", "password"), "old");
    EXPECT_EQ(ini.read("Log", "DeviceLog"), "0");
    EXPECT_EQ(ini.read("Log", "PortLog"), "1");
    EXPECT_EQ(ini.read("Sound", "connect_error"), "alarm.wav");
    EXPECT_EQ(ini.read("Sound", "connect_ok"), "Beep");
    EXPECT_EQ(ini.read("Sound", "port_reset"), "gone.wav");
    // port_connect_ok is not in the starting file. Save writes it because radio 3's event now has
    // Beep, so a key may be created as well as replaced.
    EXPECT_EQ(ini.read("Sound", "port_connect_ok"), "Beep");

    EXPECT_EQ(settings.general.serverPort, 65535);
    EXPECT_EQ(settings.general.aliveTime, 10);
    EXPECT_FALSE(settings.general.deviceLog);
    EXPECT_TRUE(settings.general.portLog);
    EXPECT_EQ(settings.sounds.portConnectOk, "Beep");
    EXPECT_EQ(settings.sounds.connectError, "alarm.wav");
}

TEST_F(SettingsDialogTest, ChangedPasswordIsStoredEvenWhenEmpty)
{
    // A real click both ticks the box and enables both password fields.
    dialog->passwordCheckBox->click();
    EXPECT_TRUE(dialog->sEdit2->isEnabled());
    EXPECT_TRUE(dialog->sEdit3->isEnabled());
    dialog->sEdit2->setText("old");
    // An empty new password is accepted once the origin password matches.
    dialog->sEdit3->setText("");
    dialog->sButton3->click();
    EXPECT_EQ(prompter.texts("information"), QStringList({"Config saved ok."}));
    // The key is written with an empty value, not left out, so the store reads back an empty
    // string.
    EXPECT_TRUE(fileText().contains("password=\r\n"));
    EXPECT_EQ(settings.read("Config", "password"), "");
}

TEST_F(SettingsDialogTest, Screenshot)
{
    EXPECT_TRUE(saveScreenshot(*dialog, "settings-dialog.png"));
}
