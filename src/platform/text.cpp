/*
 * Trims text by one fixed set of white space: isTrimSpace decides for each UTF-16 unit, and the
 * trims move an index in from the ends and copy what is left.
 */
#include "platform/text.h"

namespace zl {

bool isTrimSpace(char16_t c)
{
    if (c >= 0x09 && c <= 0x0D)
        return true;
    if (c >= 0x2000 && c <= 0x200A)
        return true;
    switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return false;
    }
}

QString trimLeft(QStringView text)
{
    qsizetype b = 0;
    while (b < text.size() && isTrimSpace(text[b].unicode()))
        ++b;
    return text.mid(b).toString();
}

QString trimRight(QStringView text)
{
    qsizetype e = text.size();
    while (e > 0 && isTrimSpace(text[e - 1].unicode()))
        --e;
    return text.left(e).toString();
}

QString trimText(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isTrimSpace(text[b].unicode()))
        ++b;
    // Stopping at b keeps the length from going negative: for two spaces b reaches 2 and e stays
    // 2, giving an empty string.
    while (e > b && isTrimSpace(text[e - 1].unicode()))
        --e;
    return text.mid(b, e - b).toString();
}

} // namespace zl
