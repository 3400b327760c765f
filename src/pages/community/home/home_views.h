#pragma once

#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

// The small views that every home section shares: section heading, meta
// pill, filter chip, placeholder row and the pager row.
namespace zl::homeviews {

// Glyphs in place of icons (no icon theme is shipped).
inline const QString kArticleIcon = QStringLiteral("\u2630");
inline const QString kGraphIcon = QStringLiteral("\u2197");

// Bold title and muted subtitle; the compact sizes while the window is at most 760 wide.
QWidget *sectionHeader(const QString &title, const QString &subtitle, bool alignEnd = false);
QLabel *metaPill(const QString &label);
QPushButton *filterChip(const QString &label, bool selected, std::function<void()> onTap);
QWidget *placeholderCard(const QString &icon);
// "第 n / m 页" with "上一页" and "下一页"; an absent action disables its button.
QWidget *pagerRow(const QString &text, std::function<void()> onPrevious, std::function<void()> onNext);
QPushButton *outlinedButton(const QString &text);
// On the secondary container colour, without an outline.
QPushButton *tonalButton(const QString &text);
QPushButton *textButton(const QString &text);

} // namespace zl::homeviews
