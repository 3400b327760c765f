#pragma once

#include "api/pub/forum/zelto_forum_thread.h"
#include "api/pub/forum/zelto_forum_thread_page.h"

#include <QList>
#include <QString>

#include <functional>

class QPushButton;
class QWidget;

// The forum's shared views: the thread card of the home section and of the
// full list, and the home section itself.
namespace zl::forumviews {

// Glyphs in place of icons (no icon theme is shipped).
inline const QString kForumIcon = QStringLiteral("\u275D");
inline const QString kPinIcon = QStringLiteral("\u2691");
inline const QString kGavelIcon = QStringLiteral("\u2696");
inline const QString kPostAddIcon = QStringLiteral("\u271A");
inline const QString kRefreshIcon = QStringLiteral("\u21BB");
inline const QString kExpandIcon = QStringLiteral("\u2304");
inline const QString kAttachIcon = QStringLiteral("\u2295");
inline const QString kDownloadIcon = QStringLiteral("\u2913");
inline const QString kDocumentIcon = QStringLiteral("\u2637");
inline const QString kCloseIcon = QStringLiteral("\u2715");

// withTags: the full list's form (first three tags, two lines).
QWidget *threadCard(const ZeltoForumThread &thread, bool withTags, std::function<void()> onTap);

struct SectionValues {
    ZeltoForumThreadPage threads;
    bool isAdmin = false;
    bool publishing = false;
    bool moderationLoading = false;
    std::function<void(const ZeltoForumThread &)> onOpenThread;
    std::function<void()> onCreateThread;
    std::function<void()> onModerate;       // absent: no "审核"
    std::function<void()> onPreviousPage;   // absent: disabled
    std::function<void()> onNextPage;       // absent: disabled
    std::function<void()> onMore;
};

QWidget *forumSection(const SectionValues &values);

// A tonal button: glyph and text on the primary container colour.
QPushButton *tonalButton(const QString &icon, const QString &text);

} // namespace zl::forumviews
