// An INI file (Config.ini, DeviceDetail.ini) as an operator might have edited it:
// any text loads, reads and writes of keys work on it, the text written back loads
// to the same text, and the monitor's settings load from it as a file.
#include "common/IniFile.h"
#include "monitor/core/SettingsStore.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    IniFile ini;
    ini.setText(QString::fromUtf8(input));
    const QStringList sections = ini.sections();
    for (const QString &section : sections) {
        for (const QString &key : ini.keys(section)) {
            FUZZ_CHECK(ini.hasKey(section, key));
            ini.read(section, key);
            ini.readInt(section, key, -1);
        }
    }
    const QString first = ini.text();
    IniFile reread;
    reread.setText(first);
    FUZZ_CHECK(reread.text() == first);
    FUZZ_CHECK(reread.sections() == sections);

    // Changes land where they should and read back.
    const QString section = sections.isEmpty() ? QStringLiteral("Config") : sections.first();
    ini.write(section, QStringLiteral("fuzz_key"), QStringLiteral("value"));
    FUZZ_CHECK(ini.read(section, QStringLiteral("fuzz_key")) == QStringLiteral("value"));
    ini.write(QStringLiteral("Fuzz Section"), QStringLiteral("k"), QStringLiteral(" spaced "));
    FUZZ_CHECK(ini.read(QStringLiteral("Fuzz Section"), QStringLiteral("k")) == QStringLiteral("spaced"));
    ini.removeKey(section, QStringLiteral("fuzz_key"));
    if (!sections.isEmpty())
        ini.removeSection(sections.last());

    // The same bytes as the monitor's settings file.
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Config.ini"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(input);
        file.close();
        SettingsStore settings(path);
        settings.loadAll();
    }
    return 0;
}
