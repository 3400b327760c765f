#pragma once

#include "api/pub/content/zelto_article.h"
#include "api/pub/content/zelto_topic.h"
#include "api/pub/zelto_pub_meta.h"
#include "services/community/article_hover_state.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace zl {


// The home tab's blog section: header with "标签管理" and "投稿", search
// field, topic chips, pager, the list of posts and "查看更多". On a window
// 1160 or wider the list previews the post the pointer rests on beside it.
// It holds no data: a reload hands it new values in place, so the typed
// search text and the previewed post (while still on the page) stay.
class ArticleSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviewWidth = 334;
    static constexpr int kPreviewMaxHeight = 520;
    static constexpr int kPreviewAnimationMs = 220;
    static constexpr int kPreviewCardMinWidth = 180;
    static constexpr int kRowHighlightMs = 160;

    struct Values {
        QString title = QStringLiteral("博客系统");
        QString subtitle = QStringLiteral("大家的技术博客");
        QList<ZeltoArticle> articles;
        QSet<QString> favoriteIds;
        QSet<QString> busyFavoriteIds;   // toggles that run: their buttons are disabled
        ZeltoPubMeta meta;
        QList<ZeltoTopic> topics;
        QString selectedTopicId;
        QString query;
        bool submittingPost = false;   // "投稿" reads "投稿中..." and is disabled
    };
    struct Actions {
        std::function<void(const QString &)> onSubmitQuery;
        std::function<void(const QString &)> onSelectTopic;
        std::function<void(const ZeltoArticle &)> onOpenArticle;
        std::function<void(const ZeltoArticle &)> onToggleFavorite;
        std::function<void()> onManageTopics;
        std::function<void()> onPrevPage;   // absent: disabled
        std::function<void()> onNextPage;   // absent: disabled
        std::function<void()> onCreatePost;
        std::function<void()> onMore;
    };

    ArticleSection(Values values, Actions actions, std::unique_ptr<HoverTimer> timer = nullptr,
                   QWidget *parent = nullptr);
    ~ArticleSection() override;

    void setValues(Values values, Actions actions);
    // The window's width decides the list form.
    void setWindowWidth(int width);

    bool wideLayout() const;
    QLineEdit *searchField() const { return m_search; }
    ArticleHoverState *hover() const { return m_hover; }
    QWidget *previewColumn() const { return m_previewColumn; }
    // The key of the card in the preview, empty when none.
    QString previewKey() const;
    QStringList candidateKeys() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildHeader();
    void showSubmitting();
    void rebuildFilters();
    void rebuildList();
    void fillRows();
    // `contentChanged`: new values for the same preview, drawn without entering again.
    void refreshPreview(bool contentChanged = false);
    void showCardForWidth(int columnWidth);
    void refreshRowHighlights();
    // t: 0 at rest, 1 for the previewed row.
    void paintRow(QWidget *card, double t);
    QWidget *articleRow(const ZeltoArticle &article, bool hoverRegion);
    QWidget *favoriteButton(const ZeltoArticle &article);
    QWidget *previewCard(const ZeltoArticle &article);
    void animatePreviewWidth(int target);

    Values m_values;
    Actions m_actions;
    int m_windowWidth = 0;
    bool m_headerInline = true;
    bool m_builtWide = false;
    ArticleHoverState *m_hover = nullptr;

    QWidget *m_header = nullptr;
    QPointer<QPushButton> m_createButton;
    QLineEdit *m_search = nullptr;
    QWidget *m_chips = nullptr;
    QWidget *m_pager = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_list = nullptr;
    QWidget *m_rows = nullptr;
    QWidget *m_previewColumn = nullptr;
    QWidget *m_previewStack = nullptr;
    QWidget *m_previewCard = nullptr;
    QScrollArea *m_previewScroll = nullptr;
    QString m_previewKey;
    QStringList m_candidateKeys;
    QVariantAnimation *m_widthAnimation = nullptr;
    QHash<QString, QPointer<QWidget>> m_rowCards;
};

} // namespace zl
