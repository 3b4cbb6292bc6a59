#pragma once

#include <QDialog>
#include <QString>
#include <array>

class Prompter;
class SettingsEditor;
class SettingsStore;
class SoundPlayer;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The settings dialog: server port, the alarm sound of four events, the two log
// switches, the alive check time and the settings password. Save checks the
// entries in a fixed order, writes Config.ini and updates the in-memory settings
// (all but the server port take effect at once).
class TfrmConfig final : public QDialog {
    Q_OBJECT
public:
    TfrmConfig(SettingsEditor &settings, QString waveFolder, Prompter &prompter, SoundPlayer &sound,
               QWidget *parent = nullptr);

    // Working state, read when shown (see FormShow).
    QString StoredPassword;
    std::array<QString, 4> EventSounds; // connect_error, connect_ok, port_reset, port_connect_ok
    int SoundEvent = 1;                 // 1..4

    std::array<QRadioButton *, 4> sRadioButton{};
    QComboBox *sComboBox1 = nullptr;
    QToolButton *sSpeedButton1 = nullptr;
    QCheckBox *chkDeviceLog = nullptr;
    QCheckBox *chkPortLog = nullptr;
    QLineEdit *sEdit4 = nullptr; // alive check time
    QLineEdit *sEdit1 = nullptr; // service socket number
    QCheckBox *passwordCheckBox = nullptr;
    QLineEdit *sEdit2 = nullptr; // origin password
    QLineEdit *sEdit3 = nullptr; // new password
    QPushButton *sButton3 = nullptr; // Save
    QPushButton *sButton1 = nullptr; // Close

public slots:
    void FormShow();
    void sButton3Click();
    void sButton1Click();
    void sSpeedButton1Click();
    void sRadioButtonClick(int event);
    void sComboBox1Change(int index);
    void passwordCheckBoxClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showEventSound();
    void fail(const QString &text, QLineEdit *field);
    void store();

    SettingsEditor &m_editor;
    const SettingsStore &m_settings;
    QString m_waveFolder;
    Prompter &m_prompter;
    SoundPlayer &m_sound;
    bool m_filling = false;
};
