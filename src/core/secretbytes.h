#pragma once

#include <QByteArray>
#include <QString>
#include <cstring>

// A password's bytes as a library takes them: zeroed when they go, so that the freed heap block
// does not keep them for a core dump or a swap file to carry off. (The library's own copy is
// beyond reach.)
class SecretBytes
{
public:
    explicit SecretBytes(const QString &text) : m_bytes(text.toUtf8()) {}
    ~SecretBytes() { ::explicit_bzero(m_bytes.data(), size_t(m_bytes.size())); }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    const char *constData() const { return m_bytes.constData(); }

private:
    QByteArray m_bytes;
};
