#include "core/ansicodec.h"

#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace {

// QString's code units in the machine's byte order, without a byte-order mark.
constexpr const char *nativeUtf16 =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

bool isUtf8Name(const QByteArray &charset)
{
    return charset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
           charset.compare("UTF8", Qt::CaseInsensitive) == 0;
}

class Iconv
{
public:
    Iconv(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (isValid())
            iconv_close(m_cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    bool isValid() const { return m_cd != iconv_t(-1); }
    iconv_t handle() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Runs the whole input through iconv. On a sequence it cannot convert, onInvalid appends the
// stand-in and returns how many input bytes to skip; then the conversion goes on.
template <typename OnInvalid>
QByteArray convert(iconv_t cd, const char *in, size_t inLeft, size_t outGuess, OnInvalid onInvalid)
{
    QByteArray out(qsizetype(outGuess) + 16, Qt::Uninitialized);
    size_t used = 0;
    const auto grow = [&] {
        out.resize(out.size() + out.size() / 2 + 64);
    };

    bool flushing = false;
    for (;;) {
        char *inPtr = const_cast<char *>(in);
        char *outPtr = out.data() + used;
        size_t outLeft = size_t(out.size()) - used;
        // A final call with no input lets stateful charsets return to their initial shift state.
        const size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                   : iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        used = size_t(outPtr - out.data());
        in = inPtr;
        if (rc != size_t(-1)) {
            if (flushing)
                break;
            flushing = true;
            continue;
        }
        if (err == E2BIG) {
            grow();
            continue;
        }
        if (flushing)
            break;
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        QByteArray standIn;
        size_t skip = onInvalid(in, inLeft, err, standIn);
        skip = std::min(std::max<size_t>(skip, 1), inLeft);
        while (size_t(out.size()) - used < size_t(standIn.size()))
            grow();
        memcpy(out.data() + used, standIn.constData(), size_t(standIn.size()));
        used += size_t(standIn.size());
        in += skip;
        inLeft -= skip;
    }
    out.truncate(qsizetype(used));
    return out;
}

} // namespace

QByteArray AnsiCodec::systemCharset()
{
    const QByteArray codeset(nl_langinfo(CODESET));
    if (codeset.isEmpty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" ||
        codeset == "US-ASCII")
        return QByteArrayLiteral("UTF-8");
    return codeset;
}

AnsiCodec::AnsiCodec(QByteArray charset) : m_charset(std::move(charset))
{}

bool AnsiCodec::isUtf8() const
{
    return isUtf8Name(m_charset);
}

QString AnsiCodec::decode(const QByteArray &bytes) const
{
    if (isUtf8() || bytes.isEmpty())
        return QString::fromUtf8(bytes); // invalid sequences already become U+FFFD

    const Iconv iconv(nativeUtf16, m_charset.constData());
    if (!iconv.isValid())
        return QString::fromUtf8(bytes); // a charset iconv does not know: read it as UTF-8

    static const char16_t replacement = QChar::ReplacementCharacter;
    const QByteArray utf16 =
        convert(iconv.handle(), bytes.constData(), size_t(bytes.size()), size_t(bytes.size()) * 2,
                [](const char *, size_t, int, QByteArray &standIn) {
                    standIn = QByteArray(reinterpret_cast<const char *>(&replacement), 2);
                    return size_t(1);
                });
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

QByteArray AnsiCodec::encode(const QString &text) const
{
    if (isUtf8())
        return text.toUtf8();
    if (text.isEmpty())
        return QByteArray();

    const Iconv iconv(m_charset.constData(), nativeUtf16);
    if (!iconv.isValid())
        return text.toUtf8();

    const char *begin = reinterpret_cast<const char *>(text.utf16());
    const size_t byteCount = size_t(text.size()) * 2;
    return convert(iconv.handle(), begin, byteCount, size_t(text.size()),
                   [](const char *at, size_t left, int, QByteArray &standIn) {
                       standIn = QByteArrayLiteral("?");
                       // A character outside the BMP is one '?' for both of its halves.
                       if (left >= 4) {
                           char16_t units[2];
                           memcpy(units, at, 4);
                           if (QChar::isHighSurrogate(units[0]) && QChar::isLowSurrogate(units[1]))
                               return size_t(4);
                       }
                       return size_t(2);
                   });
}
