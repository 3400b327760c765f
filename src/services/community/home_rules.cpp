/*
 * Works out the paging numbers and layout choices of the home views from answer metadata, window
 * sizes and typed text. No call changes shared state, so the functions can run in any order. Page
 * totals go through pageCount and the step to a next page through answerPage, while the layout
 * tests compare a width with the thresholds in the header.
 */
#include "services/community/home_rules.h"

#include "platform/text.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace zl::home {

qint64 pageCount(qint64 total, qint64 pageSize)
{
    if (total <= 0 || pageSize < 0)
        return 1;
    const qint64 size = pageSize == 0 ? 1 : pageSize;
    // Adding 1 for a remainder avoids total + size - 1, which could overflow near the top of
    // qint64. For 41 items at 6 a page this gives 6 + 1 = 7.
    const qint64 count = total / size + (total % size != 0 ? 1 : 0);
    return std::clamp<qint64>(count, 1, kMaxPageCount);
}

int answerPage(qint64 page)
{
    // The bound is one below the int maximum, so morePage can add 1 to the result.
    return int(std::clamp<qint64>(page, 1, qint64(std::numeric_limits<int>::max()) - 1));
}

QString pagerText(const ZeltoPubMeta &meta)
{
    return QStringLiteral("第 %1 / %2 页").arg(meta.page).arg(pageCount(meta.total, meta.pageSize));
}

int morePage(const ZeltoPubMeta &meta)
{
    const int page = answerPage(meta.page);
    return meta.hasNext ? page + 1 : page;
}

bool useMobileLayout(bool forceMobile, int windowWidth)
{
    return forceMobile || windowWidth < kMobileBreakpoint;
}

bool desktopLoadingLayout(int windowWidth)
{
    return windowWidth >= kMobileBreakpoint;
}

bool isCompact(int windowWidth)
{
    return windowWidth <= kCompactWidth;
}

int heroHeight(bool fullHeight, int windowWidth, int windowHeight)
{
    if (fullHeight)
        return windowHeight;
    return isCompact(windowWidth) ? 300 : 440;
}

int pageBottomSafeInset(int windowWidth, int systemBottomInset)
{
    return windowWidth >= kMobileBreakpoint ? 86 : systemBottomInset + 84;
}

int placeholderCount(qsizetype items)
{
    // With 6 rows, 4 items leave 2 placeholders and 9 items leave 0.
    return int(std::max<qsizetype>(0, kListRows - items));
}

bool narrowContentActive(bool setting, int windowWidth)
{
    return setting && windowWidth >= kNarrowMinWindow;
}

int narrowSideInset(bool setting, int windowWidth)
{
    if (!narrowContentActive(setting, windowWidth))
        return 16;
    // A window of 1400 gives (1400 - 1080) / 2 = 160; at 1100 the half gap is 10 and is lifted to
    // 16.
    return std::clamp((windowWidth - kNarrowColumn) / 2, 16, 640);
}

bool articleListWide(int windowWidth, qsizetype posts)
{
    return windowWidth >= kArticleListWideWindow && posts > 0;
}

bool articleHeaderInline(int sectionWidth)
{
    return sectionWidth >= kArticleHeaderInlineWidth;
}

std::optional<QUrl> competitionAddress(const QString &text)
{
    QString address = trimText(text);
    if (address.isEmpty())
        return std::nullopt;
    // A scheme of its own: letters, then ":" not followed by a digit (a digit
    // there is a port, as in "localhost:8080").
    static const QRegularExpression ownScheme(QStringLiteral("^[A-Za-z]+:(?![0-9])"));
    // "localhost:8080" gets the prefix, while "mailto:x" keeps its own scheme and then fails the
    // host test.
    if (!address.contains(QStringLiteral("://")) && !ownScheme.match(address).hasMatch())
        address.prepend(QStringLiteral("https://"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

} // namespace zl::home
