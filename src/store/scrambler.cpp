#include "store/scrambler.h"

namespace {

constexpr char16_t rangeFirst = 32;
constexpr char16_t rangeLast = 122;
constexpr int rangeSize = rangeLast - rangeFirst + 1;
constexpr quint32 drawBound = 90; // one less than the range, so no shift is a full turn

// Borland's linear congruential generator: the state advances before the value is taken.
class Generator
{
public:
    explicit Generator(quint32 seed) : m_state(seed) {}

    int draw(quint32 bound)
    {
        m_state = m_state * 134775813u + 1u;
        return int((quint64(bound) * m_state) >> 32);
    }

private:
    quint32 m_state;
};

} // namespace

QString myCoder(const QString &text, qint32 key, bool unscramble)
{
    Generator generator{quint32(key)};
    QString result = text;
    for (QChar &unit : result) {
        const char16_t c = unit.unicode();
        if (c < rangeFirst || c > rangeLast)
            continue;
        const int offset = generator.draw(drawBound);
        int shifted = c + (unscramble ? -offset : offset);
        if (shifted > rangeLast)
            shifted -= rangeSize;
        else if (shifted < rangeFirst)
            shifted += rangeSize;
        unit = QChar(char16_t(shifted));
    }
    return result;
}
