/*
 * Keeps the monitor's settings in memory and stores them in one INI file, which current() loads
 * afresh for every load, read and write. The load methods fill the public scope, sounds and
 * general members, falling back to defaults and bounding some values. The store methods write key
 * by key, so each key is a full load and save of the file, reported to saveObserver.
 * storeScopeDisplay rereads the file afterwards, while storeChoices sets memory directly.
 */
#include "monitor/core/SettingsStore.h"

#include <algorithm>

SettingsStore::SettingsStore(QString settingsFile, QString defaultFontName)
    : m_path(std::move(settingsFile)), m_defaultFontName(std::move(defaultFontName))
{
    // Gives the scope a font name before any load, so an unloaded store never has an empty one.
    scope.fontName = m_defaultFontName;
}

IniFile SettingsStore::current() const
{
    // Nothing is cached, so each call sees the file as it is on disk now, including edits made
    // between calls.
    IniFile ini(m_path);
    ini.load();
    return ini;
}

void SettingsStore::loadAll()
{
    loadScopeDisplay();
    loadSounds();
    loadGeneral();
}

void SettingsStore::loadScopeDisplay()
{
    const IniFile ini = current();
    const ScopeDisplaySettings defaults;
    scope.fontName = ini.read("Scope", "fontName", m_defaultFontName);
    scope.fontSize = ini.readInt("Scope", "fontSize", defaults.fontSize);
    // A missing fontStyle keeps the style already in memory rather than the default.
    scope.fontStyle = ini.readInt("Scope", "fontStyle", scope.fontStyle);
    auto colour = [&](const char *key, quint32 fallback) {
        if (!ini.hasKey("Scope", key))
            return fallback;
        bool ok = false;
        const qint64 value = ini.read("Scope", key).toLongLong(&ok);
        // Read as a 64-bit number and cut to the low 24 bits: 4294967295 gives 0xFFFFFF, and text
        // that is not a number gives the fallback.
        return ok ? quint32(value) & 0xFFFFFFu : fallback;
    };
    scope.txFontColor = colour("txFontColor", defaults.txFontColor);
    scope.rxFontColor = colour("rxFontColor", defaults.rxFontColor);
    scope.txBackColor = colour("txBackColor", defaults.txBackColor);
    scope.rxBackColor = colour("rxBackColor", defaults.rxBackColor);
}

void SettingsStore::loadSounds()
{
    const IniFile ini = current();
    sounds.connectError = ini.read("Sound", "connect_error");
    sounds.connectOk = ini.read("Sound", "connect_ok");
    sounds.portReset = ini.read("Sound", "port_reset");
    sounds.portConnectOk = ini.read("Sound", "port_connect_ok");
}

void SettingsStore::loadGeneral()
{
    const IniFile ini = current();
    const GeneralSettings defaults;
    // A port that is not a whole number would otherwise read as its leading digits,
    // or as 0, which binds a random port nobody's devices send to.
    general.serverPortText = ini.hasKey("Config", "server_port") ? ini.read("Config", "server_port")
                                                                  : defaults.serverPortText;
    general.serverPort = portNumber(general.serverPortText).value_or(0);
    // Sizes are raised to their minimums, so a stored tree_width of 50 becomes 100.
    general.treeWidth = std::max(100, ini.readInt("Config", "tree_width", defaults.treeWidth));
    general.formWidth = std::max(400, ini.readInt("Config", "form_width", defaults.formWidth));
    general.formHeight = std::max(400, ini.readInt("Config", "form_height", defaults.formHeight));
    general.deviceLog = ini.readInt("Log", "DeviceLog", 0) != 0;
    general.portLog = ini.readInt("Log", "PortLog", 0) != 0;
    // The settings dialog offers 2 to 10 s. Anything else (a hand-edited file) would
    // sweep every second or never finish a sweep: the default instead.
    bool ok = false;
    const int aliveTime = ini.read("Config", "Alive_time").trimmed().toInt(&ok);
    // Example: " 5 " gives 5 after trimming, while "12" or "x" gives the default 3.
    general.aliveTime = ok && aliveTime >= 2 && aliveTime <= 10 ? aliveTime : defaults.aliveTime;
    const int keepDays = ini.read("Log", "KeepDays").trimmed().toInt(&ok);
    // A negative or unreadable day count falls back to the default.
    general.logKeepDays = ok && keepDays >= 0 ? keepDays : defaults.logKeepDays;
}

std::optional<int> SettingsStore::portNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Digits only, so signs and blanks are refused here; "0" passes this loop but fails the range
    // test below.
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong port = text.toLongLong(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return int(port);
}

QString SettingsStore::read(const QString &section, const QString &key) const
{
    return current().read(section, key);
}

bool SettingsStore::write(const QString &section, const QString &key, const QString &value)
{
    IniFile ini = current();
    ini.write(section, key, value);
    QString error;
    const bool saved = ini.save(&error);
    // Called after every write, whether the save succeeded or not.
    if (saveObserver)
        saveObserver(m_path, saved, error);
    return saved;
}

bool SettingsStore::writeInt(const QString &section, const QString &key, int value)
{
    return write(section, key, QString::number(value));
}

void SettingsStore::storeChoices(const SettingsChoices &choices)
{
    static const char *const soundKeys[4] = {"connect_error", "connect_ok", "port_reset", "port_connect_ok"};
    // Write results are not checked here, though each one still reaches saveObserver.
    write("Config", "server_port", choices.serverPortText);

    sounds = choices.sounds;
    const QString soundNames[4] = {sounds.connectError, sounds.connectOk, sounds.portReset, sounds.portConnectOk};
    for (int i = 0; i < 4; ++i)
        write("Sound", soundKeys[i], soundNames[i]);

    // Memory takes the number parsed from the text, while the file gets the text exactly as typed.
    general.aliveTime = choices.aliveTimeText.toInt();
    write("Config", "Alive_time", choices.aliveTimeText);

    writeInt("Log", "DeviceLog", choices.deviceLog ? 1 : 0);
    general.deviceLog = choices.deviceLog;
    writeInt("Log", "PortLog", choices.portLog ? 1 : 0);
    general.portLog = choices.portLog;

    if (choices.password)
        write("Config", "password", *choices.password);

    // Used when the server is next opened; the running server keeps its port.
    general.serverPort = portNumber(choices.serverPortText).value_or(0);
    general.serverPortText = choices.serverPortText;
}

bool SettingsStore::storeScopeDisplay(const ScopeDisplaySettings &display)
{
    bool ok = write("Scope", "fontName", display.fontName);
    // The write comes before && ok, so every key is still written after an earlier failure, and ok
    // ends false if any write failed.
    ok = writeInt("Scope", "fontSize", display.fontSize) && ok;
    ok = writeInt("Scope", "fontStyle", display.fontStyle) && ok;
    ok = write("Scope", "txFontColor", QString::number(display.txFontColor)) && ok;
    ok = write("Scope", "rxFontColor", QString::number(display.rxFontColor)) && ok;
    ok = write("Scope", "txBackColor", QString::number(display.txBackColor)) && ok;
    ok = write("Scope", "rxBackColor", QString::number(display.rxBackColor)) && ok;
    // Reloading makes memory match the file, so a key that failed to save leaves the previous file
    // value, or the default, in scope.
    loadScopeDisplay();
    return ok;
}
