#include "common/TextCodec.h"

#include <QStringDecoder>

namespace TextCodec {

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeDeviceName(const QByteArray &bytes)
{
    for (int cut = 0; cut <= 3 && cut <= bytes.size(); ++cut) {
        const auto text = decodeUtf8Strict(bytes.left(bytes.size() - cut));
        if (text && !text->isEmpty())
            return *text;
    }
    return {};
}

QString latin1(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

} // namespace TextCodec
