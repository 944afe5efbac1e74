/*
 * Turns hex texts into colours on demand: the look picks the open or paper pair, the appearance
 * picks that pair's light or dark text, and hexColor parses it. No result is cached, so overloads
 * without a look consult the setting again.
 */
#include "platform/look/palette.h"

#include "platform/defaults.h"

namespace quillmar {

Look lookNamed(const QString& name)
{
    return name == QLatin1String("open") ? Look::open : Look::paper;
}

Look currentLook()
{
    return lookNamed(Defaults::shared().string(QStringLiteral("look"), QStringLiteral("paper")));
}

QColor hexColor(QStringView text)
{
    if (text.startsWith(u'#'))
        text = text.mid(1);
    // The integer reading of the colour's texts: an optional sign, then base-16
    // digits filling at most 32 bits. QString::toUInt would also skip blanks
    // and take "0x", which the colours never meant.
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    bool ok = !text.isEmpty();
    quint64 value = 0;
    for (QChar c : text) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : (c.unicode() >= 'a' && c.unicode() <= 'f') ? c.unicode() - 'a' + 10
                          : (c.unicode() >= 'A' && c.unicode() <= 'F') ? c.unicode() - 'A' + 10
                                                                         : -1;
        // Testing before the multiplication keeps value within 32 bits there, so the 64-bit
        // product cannot wrap however long the text is. Leading zeros never trip the limit.
        if (digit < 0 || value > 0xFFFFFFFFull) {
            ok = false;
            break;
        }
        value = value * 16 + quint64(digit);
    }
    // The last digit may have pushed value past 32 bits after the loop's own test. A minus sign
    // passes only with zero.
    if (!ok || value > 0xFFFFFFFFull || (negative && value != 0))
        value = 0;
    // "FF2456A6" loses its top byte and gives 24, 56, A6; a short "FFF" is the number 000FFF, so
    // red is 0, green 0F and blue FF.
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QColor HexPair::resolve(Appearance appearance) const
{
    return hexColor(QString::fromLatin1(appearance == Appearance::dark ? dark : light));
}

QColor DynamicColor::resolve(Appearance appearance, Look look) const
{
    const HexPair& pair = look == Look::open && open ? *open : paper;
    return pair.resolve(appearance);
}

QColor DynamicColor::resolve(Appearance appearance) const
{
    return resolve(appearance, currentLook());
}

QColor dynamicColor(Appearance appearance, const std::optional<HexPair>& open, QStringView light,
                    QStringView dark)
{
    // Testing open first spares colours without an open pair the settings read.
    if (open && currentLook() == Look::open)
        return open->resolve(appearance);
    return hexColor(appearance == Appearance::dark ? dark : light);
}

} // namespace quillmar
