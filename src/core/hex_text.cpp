/*
 * Turns byte lists into upper-case hex text and typed hex text back into bytes. The formatting
 * side builds every byte through hexByte, while the parsing side first gathers hex digits and
 * pairs them afterwards.
 */
#include "core/hex_text.h"

#include <QStringList>
#include <algorithm>

namespace quirrel {

QString hexByte(int value)
{
    // QString::number gives lower-case digits and no leading zero, so 10 becomes "a", then "A",
    // then "0A".
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

QString hexBytes(const Bytes& bytes)
{
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::uint8_t b : bytes)
        parts << hexByte(b);
    return parts.join(QLatin1Char(' '));
}

QString convertSysToString(const Bytes& bytes, int count)
{
    // A negative count gives 0 bytes, and a count past the end gives all of them, so the loop
    // below never reads beyond the list.
    const auto n = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), 0, bytes.size());
    QString text;
    text.reserve(static_cast<qsizetype>(n * 3));
    for (std::size_t i = 0; i < n; ++i)
        text += hexByte(bytes[i]) + QLatin1Char(' ');
    return text;
}

SysexBytes convertSysToList(const QString& text, int maxBytes)
{
    const qsizetype maxDigits = 2 * static_cast<qsizetype>(std::max(maxBytes, 0));
    QString digits;
    for (QChar c : text) {
        // The limit is checked before each character, so with maxBytes 2 the text "ab c12" stops
        // after A, B, C, 1 and gives AB C1.
        if (digits.size() >= maxDigits)
            break;
        if (c.isSpace())
            continue;
        const QChar up = c.toUpper();
        const bool hex = (up >= QLatin1Char('0') && up <= QLatin1Char('9'))
                         || (up >= QLatin1Char('A') && up <= QLatin1Char('F'));
        if (hex)
            digits += up;
    }
    SysexBytes result;
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2)
        result.bytes.push_back(static_cast<std::uint8_t>(digits.mid(i, 2).toUInt(nullptr, 16)));
    result.count = static_cast<int>(result.bytes.size());
    return result;
}

} // namespace quirrel
