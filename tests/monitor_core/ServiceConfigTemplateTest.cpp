// The commented Config.ini the package gives the service's root folder: it must be true
// (only keys the monitor reads, each at the value it uses when the key is missing) and
// keep its comments when the monitor writes to it.
#include "monitor/core/SettingsStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

QByteArray templateText()
{
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/packaging/Config.ini.example"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

auto generalFields(const GeneralSettings &g)
{
    return std::tuple(g.serverPort, g.serverPortText, g.aliveTime, g.deviceLog, g.portLog, g.logKeepDays, g.treeWidth,
                      g.formWidth, g.formHeight);
}

auto otherFields(const SettingsStore &s)
{
    return std::tuple(s.sounds.connectError, s.sounds.connectOk, s.sounds.portReset, s.sounds.portConnectOk,
                      s.scope.fontName, s.scope.fontSize, s.scope.fontStyle, s.scope.txFontColor, s.scope.rxFontColor,
                      s.scope.txBackColor, s.scope.rxBackColor);
}

SettingsStore loaded(const TempDir &dir, const QByteArray &text)
{
    dir.write("Cfg/Config.ini", text);
    SettingsStore store(dir.file("Cfg/Config.ini"));
    store.loadAll();
    return store;
}

// "key=value" lines of the template (sections and comments left out). Section [Http]
// is the HTTP endpoint's, which reads it itself (its keys are checked in its own tests).
QStringList keyLines(const QByteArray &text)
{
    QStringList keys;
    bool http = false;
    for (const QString &line : QString::fromUtf8(text).split("\r\n")) {
        if (line.startsWith('['))
            http = line.compare(QLatin1String("[Http]"), Qt::CaseInsensitive) == 0;
        else if (!http && !line.startsWith(';') && line.contains('='))
            keys << line;
    }
    return keys;
}

} // namespace

TEST(ServiceConfigTemplate, IsCommentedCrLfTextThatChangesNothingUntilEdited)
{
    const QByteArray text = templateText();
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(text.count("\r\n"), text.count('\n')) << "every line ends with CR LF";
    EXPECT_TRUE(text.startsWith(";"));
    EXPECT_TRUE(text.contains("sudo systemctl restart corvanel.service"));

    TempDir withTemplate;
    TempDir without;
    SettingsStore fromTemplate = loaded(withTemplate, text);
    SettingsStore defaults(without.file("Cfg/Config.ini"));
    defaults.loadAll();
    EXPECT_EQ(generalFields(fromTemplate.general), generalFields(defaults.general));
    EXPECT_EQ(otherFields(fromTemplate), otherFields(defaults));
}

TEST(ServiceConfigTemplate, EveryKeyItHoldsIsOneTheMonitorReads)
{
    // Each key of the template with another value and what the monitor then uses.
    struct Case {
        const char *key;
        const char *value;
        std::function<bool(const GeneralSettings &)> read;
    };
    const Case cases[] = {
        {"server_port", "5010", [](const GeneralSettings &g) { return g.serverPort == 5010; }},
        {"Alive_time", "7", [](const GeneralSettings &g) { return g.aliveTime == 7; }},
        {"DeviceLog", "1", [](const GeneralSettings &g) { return g.deviceLog; }},
        {"PortLog", "1", [](const GeneralSettings &g) { return g.portLog; }},
        {"KeepDays", "30", [](const GeneralSettings &g) { return g.logKeepDays == 30; }},
    };
    const QByteArray text = templateText();
    const QStringList lines = keyLines(text);
    EXPECT_EQ(lines.size(), int(std::size(cases))) << lines.join(", ").toStdString();
    for (const QString &line : lines) {
        const QString key = line.section('=', 0, 0);
        const auto found = std::find_if(std::begin(cases), std::end(cases), [&](const Case &c) { return key == c.key; });
        ASSERT_NE(found, std::end(cases)) << key.toStdString() << " is not a key the monitor reads";
        TempDir dir;
        QByteArray edited = text;
        edited.replace(("\r\n" + line + "\r\n").toUtf8(), QStringLiteral("\r\n%1=%2\r\n").arg(key, found->value).toUtf8());
        ASSERT_NE(edited, text) << key.toStdString();
        EXPECT_TRUE(found->read(loaded(dir, edited).general)) << key.toStdString();
    }
}

TEST(ServiceConfigTemplate, ItsCommentsStayWhenTheMonitorWritesTheFile)
{
    TempDir dir;
    SettingsStore store = loaded(dir, templateText());
    ASSERT_TRUE(store.write("Config", "server_port", "5010"));
    const QByteArray written = dir.read("Cfg/Config.ini");
    QByteArray expected = templateText();
    expected.replace("\r\nserver_port=4000\r\n", "\r\nserver_port=5010\r\n");
    EXPECT_EQ(written, expected);
}
