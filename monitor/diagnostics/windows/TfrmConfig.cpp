/*
 * Settings dialog that reloads its working state from the SettingsStore each time the program
 * shows it. The operator edits that state, and Save validates it and hands it to SettingsEditor as
 * one SettingsChoices record. One combo box serves all four alarm sounds: the radio buttons choose
 * which EventSounds entry the box shows and writes. m_filling stops changes the code makes to the
 * box from overwriting that entry. Play beeps for the second item or plays the selected wave file
 * from m_waveFolder. A failed check shows a message and focuses the offending field, and the
 * dialog stays open.
 */
#include "monitor/diagnostics/windows/TfrmConfig.h"

#include "common/Prompter.h"
#include "common/SoundPlayer.h"
#include "monitor/core/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>

namespace {
const char *const eventCaptions[4] = {"Device Connect Error", "Device Connect Successfully", "Port Reset",
                                      "Port Connect Successfully"};
} // namespace

TfrmConfig::TfrmConfig(SettingsEditor &settings, QString waveFolder, Prompter &prompter, SoundPlayer &sound,
                       QWidget *parent)
    : QDialog(parent), m_editor(settings), m_settings(settings.settings()), m_waveFolder(std::move(waveFolder)),
      m_prompter(prompter), m_sound(sound)
{
    setObjectName("frmConfig");
    setWindowTitle("Config");
    setFixedSize(421, 439);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE2, 0xE2, 0xE2)); // 14869218
    setPalette(pal);

    auto *alarm = new QGroupBox("Alarm", this);
    alarm->setGeometry(10, 8, 402, 159);
    // Radio i reports event i + 1, matching the 1-based SoundEvent.
    for (int i = 0; i < 4; ++i) {
        sRadioButton[i] = new QRadioButton(eventCaptions[i], alarm);
        sRadioButton[i]->setObjectName(QStringLiteral("sRadioButton%1").arg(i + 1));
        sRadioButton[i]->setGeometry(16, 22 + i * 23, 260, 21);
        connect(sRadioButton[i], &QRadioButton::clicked, this, [this, i] { sRadioButtonClick(i + 1); });
    }
    auto *soundLabel = new QLabel("Sound", alarm);
    soundLabel->setGeometry(16, 122, 50, 22);
    sComboBox1 = new QComboBox(alarm);
    sComboBox1->setObjectName("sComboBox1");
    sComboBox1->setGeometry(70, 120, 241, 24);
    sSpeedButton1 = new QToolButton(alarm);
    sSpeedButton1->setObjectName("sSpeedButton1");
    sSpeedButton1->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    sSpeedButton1->setToolTip("Play");
    sSpeedButton1->setGeometry(318, 120, 26, 24);
    connect(sComboBox1, &QComboBox::currentIndexChanged, this, &TfrmConfig::sComboBox1Change);
    connect(sSpeedButton1, &QToolButton::clicked, this, &TfrmConfig::sSpeedButton1Click);

    auto *log = new QGroupBox("Log", this);
    log->setGeometry(10, 178, 119, 60);
    chkDeviceLog = new QCheckBox("Device", log);
    chkDeviceLog->setGeometry(12, 20, 100, 18);
    chkPortLog = new QCheckBox("Port", log);
    chkPortLog->setGeometry(12, 38, 100, 18);

    auto *alive = new QGroupBox("Alive check time", this);
    alive->setGeometry(140, 178, 127, 60);
    sEdit4 = new QLineEdit(alive);
    sEdit4->setObjectName("sEdit4");
    // Two characters at most, so no value above 99 can be typed. Save then narrows it to 2..10.
    sEdit4->setMaxLength(2);
    sEdit4->setGeometry(12, 24, 50, 22);
    auto *sec = new QLabel("Sec.", alive);
    sec->setGeometry(70, 24, 40, 22);

    auto *portLabel = new QLabel("Service Socket No", this);
    portLabel->setGeometry(16, 256, 130, 22);
    // This initial text is replaced by FormShow before the dialog appears.
    sEdit1 = new QLineEdit("4000", this);
    sEdit1->setObjectName("sEdit1");
    sEdit1->setGeometry(150, 256, 117, 22);

    passwordCheckBox = new QCheckBox("Change password", this);
    passwordCheckBox->setObjectName("passwordCheckBox");
    passwordCheckBox->setGeometry(16, 294, 200, 20);
    connect(passwordCheckBox, &QCheckBox::clicked, this, &TfrmConfig::passwordCheckBoxClick);
    auto *originLabel = new QLabel("Origin Password", this);
    originLabel->setGeometry(16, 322, 130, 22);
    sEdit2 = new QLineEdit(this);
    sEdit2->setObjectName("sEdit2");
    sEdit2->setGeometry(150, 322, 160, 22);
    auto *newLabel = new QLabel("New Password", this);
    newLabel->setGeometry(16, 352, 130, 22);
    sEdit3 = new QLineEdit(this);
    sEdit3->setObjectName("sEdit3");
    sEdit3->setGeometry(150, 352, 160, 22);
    for (QLineEdit *e : {sEdit2, sEdit3}) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet("lineedit-password-character: 42;");
    }

    sButton3 = new QPushButton("Save", this);
    sButton3->setObjectName("sButton3");
    sButton3->setGeometry(246, 404, 75, 21);
    sButton1 = new QPushButton("Close", this);
    sButton1->setObjectName("sButton1");
    sButton1->setGeometry(330, 404, 75, 21);
    // With auto-default off on both buttons, Enter in a field presses neither Save nor Close.
    sButton3->setAutoDefault(false);
    sButton1->setAutoDefault(false);
    connect(sButton3, &QPushButton::clicked, this, &TfrmConfig::sButton3Click);
    connect(sButton1, &QPushButton::clicked, this, &TfrmConfig::sButton1Click);

    // Centred on the parent. Without a parent, the window system places the dialog.
    if (parent)
        move(parent->geometry().center() - rect().center());
}

void TfrmConfig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as a restore from minimised, keeps the operator's edits. Only a
    // show the program requests reloads the state.
    if (!event->spontaneous())
        FormShow();
}

void TfrmConfig::FormShow()
{
    // Set while the box is refilled so that sComboBox1Change ignores the index changes caused by
    // clear and addItem.
    m_filling = true;
    sComboBox1->clear();
    sComboBox1->addItem("None");
    sComboBox1->addItem("Beep");
    // In the order the folder gives them, as the operator sees them in a file manager unsorted.
    const QStringList waves = QDir(m_waveFolder).entryList({"*.wav"}, QDir::Files, QDir::Unsorted);
    sComboBox1->addItems(waves);
    sComboBox1->setCurrentIndex(0);
    m_filling = false;

    // The sounds are reloaded before m_settings.sounds is copied below.
    m_editor.reloadSounds();
    StoredPassword = m_settings.read("Config", "password");
    chkDeviceLog->setChecked(m_settings.read("Log", "DeviceLog") == "1");
    chkPortLog->setChecked(m_settings.read("Log", "PortLog") == "1");

    const AlarmSounds &s = m_settings.sounds;
    // The order matches the four radio buttons and eventCaptions.
    EventSounds = {s.connectError, s.connectOk, s.portReset, s.portConnectOk};

    sRadioButton[0]->setFocus();
    sRadioButton[0]->setChecked(true);
    // SoundEvent follows the first radio being checked, and showEventSound then selects that
    // event's sound.
    SoundEvent = 1;
    showEventSound();

    // The port the monitor will open at its next start, so that saving another change
    // never moves it silently; a stored text that is no port is shown for mending.
    const QString storedPort = m_settings.read("Config", "server_port");
    sEdit1->setText(storedPort.isEmpty() ? QString::number(m_settings.general.serverPort) : storedPort);

    passwordCheckBox->setChecked(false);
    sEdit4->setText(QString::number(m_settings.general.aliveTime));
    // The password fields stay disabled to match the unchecked box.
    sEdit2->setEnabled(false);
    sEdit3->setEnabled(false);
}

void TfrmConfig::showEventSound()
{
    // A name missing from the list (a deleted file) shows "None" but stays in
    // EventSounds until the operator picks another sound.
    m_filling = true;
    // The box is reset to None first, so a sound that is not found leaves None rather than the
    // previous event's sound.
    sComboBox1->setCurrentIndex(0);
    // Matching is exact and case-sensitive, so a file name that differs only in case is not
    // selected.
    const int found = sComboBox1->findText(EventSounds[SoundEvent - 1], Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0)
        sComboBox1->setCurrentIndex(found);
    m_filling = false;
}

void TfrmConfig::sRadioButtonClick(int event)
{
    if (event < 1 || event > 4)
        return;
    SoundEvent = event;
    sRadioButton[event - 1]->setChecked(true);
    showEventSound();
}

void TfrmConfig::sComboBox1Change(int index)
{
    // An index of -1 arrives when the box is emptied.
    if (m_filling || index < 0)
        return;
    // The item text is stored, so the first two items are kept as the words "None" and "Beep".
    EventSounds[SoundEvent - 1] = sComboBox1->itemText(index);
}

void TfrmConfig::sSpeedButton1Click()
{
    const int index = sComboBox1->currentIndex();
    // Index 0 is None, which has nothing to play.
    if (index <= 0)
        return;
    if (index == 1) {
        m_sound.beep(1000, 250);
        return;
    }
    // Played to its end; the button stays off meanwhile so plays never pile up.
    sSpeedButton1->setEnabled(false);
    m_sound.playFile(QDir(m_waveFolder).filePath(sComboBox1->itemText(index)), true);
    sSpeedButton1->setEnabled(true);
}

void TfrmConfig::passwordCheckBoxClick()
{
    const bool on = passwordCheckBox->isChecked();
    sEdit2->setEnabled(on);
    sEdit3->setEnabled(on);
}

void TfrmConfig::fail(const QString &text, QLineEdit *field)
{
    // The dialog stays open; only the message and the focus change.
    m_prompter.message(Prompter::Box::Plain, text);
    field->setFocus();
}

void TfrmConfig::sButton3Click()
{
    // The checks run in order (origin password against the value read at show, port, then alive
    // time), and the first failure ends Save.
    if (passwordCheckBox->isChecked() && sEdit2->text() != StoredPassword)
        return fail("Invalid origin password", sEdit2);
    if (sEdit1->text().isEmpty())
        return fail("socket number empty", sEdit1);
    // A port the monitor could not open at its next start is refused now.
    if (!SettingsStore::portNumber(sEdit1->text()))
        return fail("invalid socket number", sEdit1);
    bool ok = false;
    // ok is false for text that is not a whole number, including an empty field.
    const int aliveTime = sEdit4->text().toInt(&ok);
    if (!ok)
        return fail("invalid alive check time", sEdit4);
    // For example, 1 and 11 are refused, while 2 and 10 are accepted.
    if (aliveTime < 2 || aliveTime > 10)
        return fail("invalid alive check time. <Min=2,Max=10 Sec.>", sEdit4);
    store();
}

void TfrmConfig::store()
{
    SettingsChoices choices;
    choices.serverPortText = sEdit1->text();
    // Same order as EventSounds, so each radio's choice reaches its event.
    choices.sounds = {EventSounds[0], EventSounds[1], EventSounds[2], EventSounds[3]};
    // Passed on as the text that was just validated.
    choices.aliveTimeText = sEdit4->text();
    choices.deviceLog = chkDeviceLog->isChecked();
    choices.portLog = chkPortLog->isChecked();
    // Set only when the checkbox is ticked, so an untouched password is not part of the choices.
    if (passwordCheckBox->isChecked())
        choices.password = sEdit3->text();
    m_editor.saveSettingsChoices(choices);

    m_prompter.message(Prompter::Box::Information, "Config saved ok.");
    // The dialog closes with Accepted only after the confirmation message.
    accept();
}

void TfrmConfig::sButton1Click()
{
    reject();
}
