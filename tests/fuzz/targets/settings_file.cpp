// A settings file (*.tvq) as anyone may hand the tool one: it reads or is refused with
// a message, whatever was read can be listed and turned into JSON, and a whole file
// that was read and is built again reads back to the same bytes.
#include "tool/logic/ConfigurationText.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/SettingsFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    SettingsFile file;
    QString error;
    const bool read = SettingsFile::read(bytes, file, error);
    FUZZ_CHECK(read || !error.isEmpty());
    ConfigurationText::readable(file);
    const QByteArray json = QJsonDocument(ConfigurationText::toJson(file)).toJson();
    if (!read)
        return 0;
    try {
        const QByteArray built = file.build();
        SettingsFile again;
        FUZZ_CHECK(SettingsFile::read(built, again, error));
        FUZZ_CHECK(again.build() == built);
        // The JSON form of a whole file reads back to the same file.
        SettingsFile fromJson;
        if (ConfigurationText::fromJson(json, fromJson, error))
            FUZZ_CHECK(fromJson.build() == built);
    } catch (const CodecError &) {
        // A number field that holds no number cannot be written; the tool says so.
    }
    return 0;
}
