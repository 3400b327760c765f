#pragma once

#include "api/pub/zelto_pub_meta.h"

#include <QString>
#include <QUrl>

#include <optional>

// The layout and paging rules that every home view shares. Pure functions,
// so the tables of cases run without a screen.
namespace zl::home {

inline constexpr int kPageSize = 6;
inline constexpr int kMaxPageCount = 99999;
inline constexpr int kMobileBreakpoint = 1024;
inline constexpr int kCompactWidth = 760;
inline constexpr int kNarrowColumn = 1080;
inline constexpr int kNarrowMinWindow = 1100;
inline constexpr int kArticleListWideWindow = 1160;
inline constexpr int kArticleHeaderInlineWidth = 560;
inline constexpr int kListRows = 6;

// Pages of the pager: total / size rounded up (size 0 counts as 1), held in
// 1..99999. A negative total or size gives 1. Never overflows.
qint64 pageCount(qint64 total, qint64 pageSize);
// A page number taken from an answer, held where ±1 cannot overflow an int.
int answerPage(qint64 page);
// "第 3 / 7 页"
QString pagerText(const ZeltoPubMeta &meta);
// The page "查看更多" opens: the next one when there is one, else the same.
int morePage(const ZeltoPubMeta &meta);

bool useMobileLayout(bool forceMobile, int windowWidth);
// The loading view follows the window alone, not the force flag.
bool desktopLoadingLayout(int windowWidth);
bool isCompact(int windowWidth);
int heroHeight(bool fullHeight, int windowWidth, int windowHeight);
int pageBottomSafeInset(int windowWidth, int systemBottomInset);
int placeholderCount(qsizetype items);

// Pushed pages with the narrow setting: a 1080 column from a 1100 window on.
bool narrowContentActive(bool setting, int windowWidth);
// The side inset form: (w - 1080) / 2 held in 16..640 when active, else 16.
int narrowSideInset(bool setting, int windowWidth);

bool articleListWide(int windowWidth, qsizetype posts);
bool articleHeaderInline(int sectionWidth);

// The competition address: trimmed (empty: none); "https://" goes in front
// only when there is no "://" and no scheme of its own; the result must
// parse with a host and use http or https.
std::optional<QUrl> competitionAddress(const QString &text);

} // namespace zl::home
