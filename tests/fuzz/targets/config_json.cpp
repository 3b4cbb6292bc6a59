// The JSON form of a device's configuration (config put --json) as a script or a
// person may write it: it reads or is refused with a message naming the field, and
// what was read goes to JSON and back unchanged.
#include "tool/logic/ConfigurationText.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/SettingsFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SettingsFile file;
    QString error;
    if (!ConfigurationText::fromJson(fuzz::bytes(data, size), file, error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    ConfigurationText::readable(file);
    const QByteArray json = QJsonDocument(ConfigurationText::toJson(file)).toJson();
    SettingsFile again;
    FUZZ_CHECK(ConfigurationText::fromJson(json, again, error));
    FUZZ_CHECK(QJsonDocument(ConfigurationText::toJson(again)).toJson() == json);
    try {
        const QByteArray built = file.build();
        FUZZ_CHECK(again.build() == built);
    } catch (const CodecError &) {
    }
    return 0;
}
