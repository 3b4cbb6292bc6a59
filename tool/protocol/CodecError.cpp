/*
 * Builds the exception that carries one message twice: as a std::string for `what()` and as a
 * QString for `text()`. The static makers fill fixed message patterns.
 */
#include "tool/protocol/CodecError.h"

CodecError::CodecError(const QString &text)
    : std::runtime_error(text.toStdString())
    , m_text(text)
{
}

CodecError CodecError::notAnInteger(const QString &offending)
{
    return CodecError(QStringLiteral("'%1' is not a valid integer value").arg(offending));
}

CodecError CodecError::listIndexOutOfBounds(int index)
{
    return CodecError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

CodecError CodecError::tooLong(const QString &field, qsizetype bytes, int limit)
{
    return CodecError(QStringLiteral("%1 is %2 bytes long in UTF-8; at most %3 bytes fit").arg(field).arg(bytes).arg(limit));
}
