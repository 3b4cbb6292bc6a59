#pragma once

#include "common/IniFile.h"

#include <QString>

#include <functional>
#include <optional>

// The scope window's font and colours (colours as 0x00BBGGRR).
struct ScopeDisplaySettings {
    QString fontName;
    int fontSize = 14;
    int fontStyle = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
    quint32 txFontColor = 16777215; // white
    quint32 rxFontColor = 65535;    // yellow
    quint32 txBackColor = 0;        // black
    quint32 rxBackColor = 0;        // black
};

// The four alarm sound names: "None", "Beep", a wave file name, or empty (no sound).
struct AlarmSounds {
    QString connectError;
    QString connectOk;
    QString portReset;
    QString portConnectOk;
};

// General settings held in memory after start-up.
struct GeneralSettings {
    // 0 when server_port is not a port number; serverPortText keeps what it said.
    int serverPort = 4000;
    QString serverPortText = QStringLiteral("4000");
    int treeWidth = 148;
    int formWidth = 800;
    int formHeight = 600;
    bool deviceLog = false;
    bool portLog = false;
    int aliveTime = 3; // seconds, 2 to 10
    int logKeepDays = 365; // day files of both logs older than this are deleted; 0 keeps all
};

// What the operator saves in the settings dialog. The alive time is a checked
// number from 2 to 10, written as the operator typed it; the password only when changed.
struct SettingsChoices {
    QString serverPortText;
    AlarmSounds sounds;
    QString aliveTimeText;
    bool deviceLog = false;
    bool portLog = false;
    std::optional<QString> password;
};

class SettingsStore;

// What the settings dialogs do with the monitor's settings: read them, read a part
// of them again from the file, and save what the operator chose. The engine offers
// it for its own settings; a store on its own offers it too (a dialog under test).
class SettingsEditor {
public:
    virtual ~SettingsEditor() = default;
    virtual const SettingsStore &settings() const = 0;
    virtual void reloadSounds() = 0;
    virtual void reloadScopeDisplay() = 0;
    virtual void saveSettingsChoices(const SettingsChoices &choices) = 0;
    virtual bool saveScopeDisplay(const ScopeDisplaySettings &display) = 0;
};

// Config.ini: read once at start-up into memory, written key by key (each write
// goes to disk at once) by the settings dialogs and at shutdown.
//
// A missing file gives the same values as missing keys: port 4000, alive time 3 s,
// scope text white and yellow on black. (Port 0 and black on black would leave the
// monitor unreachable and the scope unreadable.)
class SettingsStore final : public SettingsEditor {
public:
    explicit SettingsStore(QString settingsFile, QString defaultFontName = QStringLiteral("DejaVu Sans"));

    const QString &path() const { return m_path; }

    // Start-up: scope display settings, sounds and general settings in that order.
    void loadAll();
    void loadScopeDisplay();
    void loadSounds();
    void loadGeneral();

    // A UDP port as the operator writes it: a whole number from 1 to 65535, digits
    // only. Anything else (empty, "abc", "40a", "-1", "70000") is no port.
    static std::optional<int> portNumber(const QString &text);

    // The text of one key in the file as it is now; empty when the file or key is missing.
    QString read(const QString &section, const QString &key) const;
    // Writes one key through to disk. False when the file could not be written.
    bool write(const QString &section, const QString &key, const QString &value);
    bool writeInt(const QString &section, const QString &key, int value);

    // The settings dialog's choices, key by key in a fixed order, and the in-memory
    // settings with them. The new port is used when the server is next opened.
    void storeChoices(const SettingsChoices &choices);
    // The scope display settings, key by key, then read back from the file. False
    // when a key could not be written.
    bool storeScopeDisplay(const ScopeDisplaySettings &display);

    // As a settings editor of itself.
    const SettingsStore &settings() const override { return *this; }
    void reloadSounds() override { loadSounds(); }
    void reloadScopeDisplay() override { loadScopeDisplay(); }
    void saveSettingsChoices(const SettingsChoices &choices) override { storeChoices(choices); }
    bool saveScopeDisplay(const ScopeDisplaySettings &display) override { return storeScopeDisplay(display); }

    // Told about every write of the file: its path, whether it was saved, and why not.
    std::function<void(const QString &path, bool saved, const QString &error)> saveObserver;

    GeneralSettings general;
    AlarmSounds sounds;
    ScopeDisplaySettings scope;

private:
    IniFile current() const;

    QString m_path;
    QString m_defaultFontName;
};
