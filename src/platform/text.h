#pragma once

#include <QString>
#include <QStringView>

namespace zl {

// White space of the trimming rule: U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
// QString::trimmed() misses U+FEFF, so every trim in the system goes through here.
bool isTrimSpace(char16_t c);
QString trimText(QStringView text);
QString trimRight(QStringView text);
QString trimLeft(QStringView text);
inline bool isBlank(QStringView text) { return trimText(text).isEmpty(); }

} // namespace zl
