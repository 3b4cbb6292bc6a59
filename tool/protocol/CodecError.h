#pragma once

#include <QString>
#include <stdexcept>

// A field that cannot be built or read; what() and text() carry the operator's message.
class CodecError : public std::runtime_error {
public:
    explicit CodecError(const QString &text);
    const QString &text() const { return m_text; }

    // "'%s' is not a valid integer value"
    static CodecError notAnInteger(const QString &offending);
    // "List index out of bounds (%d)"
    static CodecError listIndexOutOfBounds(int index);
    // "Device Name is 33 bytes long in UTF-8; at most 32 bytes fit"
    static CodecError tooLong(const QString &field, qsizetype bytes, int limit);

private:
    QString m_text;
};
