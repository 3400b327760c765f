/*
 * Shows a page of articles with search, topic chips and a pager, plus a preview column beside the
 * rows when the layout is wide. Values and Actions arrive through the constructor or setValues(),
 * the affected parts are redrawn from them, and clicks go back out through the Actions. Hover
 * events travel from the TapFrames to ArticleHoverState, whose changed signal runs
 * refreshPreview() and refreshRowHighlights(). rebuildList() refills the existing rows while the
 * form stays the same and builds a new body when it switches between narrow and wide. The stored
 * preview and candidate keys tell which cards are new and should animate in.
 */
#include "pages/community/home/article_section.h"

#include "pages/community/home/home_views.h"
#include "services/community/article_hover_state.h"
#include "services/community/home_rules.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/tap_frame.h"
#include "widgets/theme/style_helper.h"

#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace zl {

namespace {

// The incoming card of a keyed switch fades in from a small offset.
void enter(QWidget *widget, double dx, double dy)
{
    // Opacity is zero before the widget gets its first paint, so the card does not flash at full
    // strength ahead of the fade. Both animations are children of the widget and die with it if
    // the preview is rebuilt midway.
    auto *opacity = new QGraphicsOpacityEffect(widget);
    opacity->setOpacity(0.0);
    widget->setGraphicsEffect(opacity);
    auto *fade = new QPropertyAnimation(opacity, "opacity", widget);
    fade->setDuration(ArticleSection::kPreviewAnimationMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // Removing the effect deletes it and returns the widget to direct painting, which is why this
    // waits for the fade to finish.
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    // The layout decides where the widget sits, so the slide moves its content through the margins
    // instead of its position. The factor runs from 1 to 0: with dx 0.03 and a width of 300 the
    // left margin starts at 9 pixels, is 4 at half, and ends at 0.
    auto *slide = new QVariantAnimation(widget);
    slide->setDuration(ArticleSection::kPreviewAnimationMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(1.0);
    slide->setEndValue(0.0);
    QObject::connect(slide, &QVariantAnimation::valueChanged, widget, [widget, dx, dy](const QVariant &v) {
        const double t = v.toDouble();
        widget->setContentsMargins(int(dx * t * widget->width()), int(dy * t * widget->height()), 0, 0);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void clearLayout(QLayout *layout)
{
    // Taking index 0 until nothing is left works because each take shifts the rest down.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A rebuild can be set off by a click on one of these very widgets, so deletion waits
            // for the event loop. Hiding it at once keeps the old widget from showing beside its
            // replacement until then.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        // For a widget this frees just the layout item, as the widget itself was scheduled above.
        // For a nested layout the item is the layout, already emptied by the recursive call.
        delete item;
    }
}

QString rowMeta(const ZeltoArticle &article)
{
    return article.author + QStringLiteral(" · ") + QString::number(article.readTimeMin) + QStringLiteral(" 分钟");
}

} // namespace

ArticleSection::ArticleSection(Values values, Actions actions, std::unique_ptr<HoverTimer> timer, QWidget *parent)
    : QWidget(parent), m_values(std::move(values)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("articleSection"));
    // Created before any rebuild, because the list code reads the hovered id from it.
    m_hover = new ArticleHoverState(std::move(timer), this);
    connect(m_hover, &ArticleHoverState::changed, this, [this] {
        refreshPreview();
        refreshRowHighlights();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // This host and its outer layout last as long as the section. rebuildHeader() swaps what is
    // inside, so the header keeps its place above the search field.
    m_header = new QWidget;
    layout->addWidget(m_header);
    new QVBoxLayout(m_header);
    m_header->layout()->setContentsMargins(0, 0, 0, 0);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("blogSearch"));
    m_search->setPlaceholderText(QStringLiteral("输入关键词后回车搜索博客"));
    m_search->setClearButtonEnabled(true);
    // Taken only here: afterwards the field keeps what the user typed.
    m_search->setText(m_values.query);
    // The action is looked up when Enter is pressed, not stored in the closure, so a later
    // setValues() takes effect without reconnecting. Other handlers that go through m_actions work
    // the same way.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_actions.onSubmitQuery)
            m_actions.onSubmitQuery(m_search->text());
    });
    layout->addWidget(m_search);

    m_chips = new QWidget;
    m_chips->setObjectName(QStringLiteral("blogChips"));
    new FlowLayout(m_chips, 6, 6);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chips);

    m_pager = new QWidget;
    new QVBoxLayout(m_pager);
    m_pager->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pager);

    auto *bodyHost = new QWidget;
    m_body = new QVBoxLayout(bodyHost);
    m_body->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bodyHost);

    // The spacer comes to 2 - 8 = -6, which offsets the layout's own spacing of 8 and brings the
    // link closer to the list.
    layout->addSpacing(2 - layout->spacing());
    QPushButton *more = homeviews::textButton(QStringLiteral("查看更多 \u2304"));
    more->setObjectName(QStringLiteral("blogMore"));
    connect(more, &QPushButton::clicked, this, [this] {
        if (m_actions.onMore)
            m_actions.onMore();
    });
    layout->addWidget(more, 0, Qt::AlignRight);

    // The rebuild functions fill hosts created above, so they run after all of those exist.
    rebuildHeader();
    rebuildFilters();
    rebuildList();
    showSubmitting();
}

// Both a change of values and a new header can leave the button's label out of date, so this is
// called after either. It does nothing while there is no button.
void ArticleSection::showSubmitting()
{
    if (!m_createButton)
        return;
    const bool busy = m_values.submittingPost;
    m_createButton->setText(busy ? QStringLiteral("投稿中...") : QStringLiteral("\u270e 投稿"));
    m_createButton->setEnabled(!busy);
}

ArticleSection::~ArticleSection() = default;

void ArticleSection::setValues(Values values, Actions actions)
{
    // Stored first, because the rebuild steps below read these members and not the arguments.
    m_values = std::move(values);
    m_actions = std::move(actions);
    QStringList ids;
    for (const ZeltoArticle &article : m_values.articles)
        ids << article.id;
    // Blocks the redraw the hover state would start: the list is rebuilt below.
    m_hover->blockSignals(true);
    m_hover->setArticleIds(ids);
    m_hover->blockSignals(false);
    rebuildFilters();
    rebuildList();
    // The header is kept across updates, so its button follows the new values here.
    showSubmitting();
}

// The form is compared before and after the new width is stored, so dragging the window rebuilds
// the list only when it crosses the threshold.
void ArticleSection::setWindowWidth(int width)
{
    const bool wasWide = wideLayout();
    m_windowWidth = width;
    if (wideLayout() != wasWide)
        rebuildList();
}

bool ArticleSection::wideLayout() const
{
    // The number of articles counts too, so setValues() can switch the form without any resize.
    // rebuildList() therefore checks against the form it last built.
    return home::articleListWide(m_windowWidth, m_values.articles.size());
}

QString ArticleSection::previewKey() const
{
    return m_previewKey;
}

QStringList ArticleSection::candidateKeys() const
{
    return m_candidateKeys;
}

void ArticleSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The header follows the section's own width, unlike the list, which follows the window's. The
    // comparison keeps ordinary resize events from recreating the buttons each time.
    if (home::articleHeaderInline(width()) != m_headerInline)
        rebuildHeader();
}

void ArticleSection::rebuildHeader()
{
    m_headerInline = home::articleHeaderInline(width());
    clearLayout(m_header->layout());
    auto *buttons = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    QPushButton *manage = homeviews::tonalButton(QStringLiteral("\u2302 标签管理"));
    manage->setObjectName(QStringLiteral("blogManageTopics"));
    QPushButton *create = homeviews::tonalButton(QStringLiteral("\u270e 投稿"));
    create->setObjectName(QStringLiteral("blogCreatePost"));
    // The old button has just been scheduled for deletion, so the pointer must move to the new one
    // before showSubmitting() writes through it.
    m_createButton = create;
    showSubmitting();
    connect(manage, &QPushButton::clicked, this, [this] {
        if (m_actions.onManageTopics)
            m_actions.onManageTopics();
    });
    connect(create, &QPushButton::clicked, this, [this] {
        if (m_actions.onCreatePost)
            m_actions.onCreatePost();
    });
    buttonRow->addWidget(manage);
    buttonRow->addWidget(create);
    QWidget *heading = homeviews::sectionHeader(m_values.title, m_values.subtitle);
    auto *host = new QWidget;
    host->setObjectName(m_headerInline ? QStringLiteral("blogHeaderInline") : QStringLiteral("blogHeaderStacked"));
    if (m_headerInline) {
        auto *row = new QHBoxLayout(host);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(heading, 1);
        row->addWidget(buttons, 0, Qt::AlignTop);
    } else {
        auto *column = new QVBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(heading);
        column->addWidget(buttons, 0, Qt::AlignRight);
    }
    m_header->layout()->addWidget(host);
}

void ArticleSection::rebuildFilters()
{
    // The cast relies on the constructor having given the chips host a FlowLayout; another layout
    // there would make it invalid.
    auto *flow = static_cast<FlowLayout *>(m_chips->layout());
    flow->clear();
    // Returns a separate handler for each chip with its own copy of the id. The first chip passes
    // an empty id, which stands for no topic filter.
    const auto select = [this](const QString &id) {
        return [this, id] {
            if (m_actions.onSelectTopic)
                m_actions.onSelectTopic(id);
        };
    };
    flow->addWidget(homeviews::filterChip(QStringLiteral("全部"), m_values.selectedTopicId.isEmpty(), select(QString())));
    // The extra check for an empty selection keeps a topic whose own id is empty from lighting up
    // together with the first chip.
    for (const ZeltoTopic &topic : m_values.topics)
        flow->addWidget(homeviews::filterChip(topic.name, !m_values.selectedTopicId.isEmpty()
                                                              && topic.id == m_values.selectedTopicId,
                                              select(topic.id)));
    // The pager is handed the callbacks themselves instead of looking them up in m_actions on a
    // click, so it has to be made again whenever the actions are replaced.
    clearLayout(m_pager->layout());
    m_pager->layout()->addWidget(
        homeviews::pagerRow(home::pagerText(m_values.meta), m_actions.onPrevPage, m_actions.onNextPage));
}

// Star, tooltip and enabled state are read once, when the button is made. A changed favourite
// therefore shows after the next rebuild of the row or preview that holds it. While an id is
// listed as busy, its button is disabled.
QWidget *ArticleSection::favoriteButton(const ZeltoArticle &article)
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("favorite-") + article.id);
    const bool favorite = m_values.favoriteIds.contains(article.id);
    button->setText(favorite ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    button->setToolTip(favorite ? QStringLiteral("取消收藏") : QStringLiteral("收藏"));
    button->setEnabled(!m_values.busyFavoriteIds.contains(article.id));
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [this, article] {
        if (m_actions.onToggleFavorite)
            m_actions.onToggleFavorite(article);
    });
    return button;
}

QWidget *ArticleSection::articleRow(const ZeltoArticle &article, bool hoverRegion)
{
    auto *card = new TapFrame;
    card->setObjectName(QStringLiteral("articleRow"));
    card->setProperty("articleId", article.id);
    card->setCursor(Qt::PointingHandCursor);
    // The closure keeps its own article, since setValues() can replace the list while this card
    // still exists.
    card->onTap = [this, article] {
        if (m_actions.onOpenArticle)
            m_actions.onOpenArticle(article);
    };
    // Rows report hovering only in the wide form, because the narrow one has no preview column to
    // fill.
    if (hoverRegion)
        card->onEnter = [this, id = article.id] { m_hover->enterRow(id); };
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(12);
    row->addWidget(StyleHelper::plainLabel(homeviews::kArticleIcon));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidedLabel(article.title, 1);
    title->setObjectName(QStringLiteral("articleTitle"));
    auto *meta = new ElidedLabel(rowMeta(article), 1);
    StyleHelper::setMuted(meta);
    texts->addWidget(title);
    texts->addWidget(meta);
    row->addLayout(texts, 1);
    row->addWidget(favoriteButton(article));
    // refreshRowHighlights() finds the card for the hovered id through this map.
    m_rowCards.insert(article.id, card);
    return card;
}

void ArticleSection::rebuildList()
{
    const bool wide = wideLayout();
    // Same form: only the rows and the preview's content change, so an open
    // preview keeps its width and its card does not enter again.
    if (m_list && wide == m_builtWide) {
        // The old rows go and new ones come, but the column and its width stay. The preview is
        // refreshed with its content marked as changed, because its keys can be equal while the
        // text or the star differs.
        fillRows();
        if (m_builtWide)
            refreshPreview(true);
        refreshRowHighlights();
        return;
    }
    // From here the whole body is replaced. Every pointer into it is reset, so later calls cannot
    // reach widgets waiting for deletion, and the cleared keys make refreshPreview() treat its
    // next preview as new.
    clearLayout(m_body);
    m_rowCards.clear();
    m_list = nullptr;
    m_rows = nullptr;
    m_previewColumn = nullptr;
    m_previewStack = nullptr;
    m_previewScroll = nullptr;
    m_previewCard = nullptr;
    m_previewKey.clear();
    m_candidateKeys.clear();
    m_widthAnimation = nullptr;
    // Set before the rows are filled, as fillRows() uses it to decide whether they report
    // hovering.
    m_builtWide = wide;

    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("articleRows"));
    auto *rowLayout = new QVBoxLayout(m_rows);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    fillRows();

    // In the narrow form the rows are the whole list. The preview column stays null, which makes
    // refreshPreview() return at once.
    if (!m_builtWide) {
        m_body->addWidget(m_rows);
        m_list = m_rows;
        refreshRowHighlights();
        return;
    }
    // One frame wraps both rows and preview, so moving the pointer from a row into the preview
    // does not count as leaving the area. The column reports its own exit separately.
    auto *area = new TapFrame;
    area->setObjectName(QStringLiteral("articleHoverArea"));
    area->onExit = [this] { m_hover->leaveArea(); };
    auto *line = new QHBoxLayout(area);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(m_rows, 1);
    auto *column = new TapFrame;
    column->setObjectName(QStringLiteral("articlePreviewColumn"));
    column->onExit = [this] { m_hover->leavePreview(); };
    // The column starts closed. Fixing the width also sets the minimum width, which
    // animatePreviewWidth() later reads as the width reached so far.
    column->setFixedWidth(0);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(14, 0, 0, 0);
    columnLayout->setSpacing(0);
    line->addWidget(column, 0, Qt::AlignTop);
    m_body->addWidget(area);
    m_list = area;
    m_previewColumn = column;
    // Called after the column is stored, since it returns early without one. If an article is
    // still hovered after a switch to the wide form, its preview opens straight away.
    refreshPreview();
    refreshRowHighlights();
}

void ArticleSection::fillRows()
{
    clearLayout(m_rows->layout());
    // The map is emptied together with the layout, so highlights are not painted on cards that are
    // about to be deleted.
    m_rowCards.clear();
    for (const ZeltoArticle &article : m_values.articles)
        m_rows->layout()->addWidget(articleRow(article, m_builtWide));
    for (int i = 0; i < home::placeholderCount(m_values.articles.size()); ++i)
        m_rows->layout()->addWidget(homeviews::placeholderCard(homeviews::kArticleIcon));
}

QWidget *ArticleSection::previewCard(const ZeltoArticle &article)
{
    auto *card = new TapFrame;
    card->setObjectName(QStringLiteral("preview-") + article.id);
    card->setCursor(Qt::PointingHandCursor);
    card->setGround(12, StyleHelper::surface(), StyleHelper::border());
    card->onTap = [this, article] {
        if (m_actions.onOpenArticle)
            m_actions.onOpenArticle(article);
    };
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->addWidget(StyleHelper::plainLabel(QStringLiteral("\u25c9")));
    QLabel *label = StyleHelper::plainLabel(QStringLiteral("预览"));
    StyleHelper::scaleFont(label, 1.0, QFont::Bold);
    top->addWidget(label, 1);
    top->addWidget(favoriteButton(article));
    layout->addLayout(top);
    layout->addSpacing(10);
    auto *title = new ElidedLabel(article.title, 2);
    title->setObjectName(QStringLiteral("previewTitle"));
    QFont font = title->font();
    font.setPixelSize(16);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addSpacing(8);
    auto *excerpt = new ElidedLabel(article.excerpt, 8);
    excerpt->setObjectName(QStringLiteral("previewExcerpt"));
    excerpt->setLineHeight(1.35);
    StyleHelper::setMuted(excerpt);
    layout->addWidget(excerpt);
    layout->addSpacing(12);
    auto *pills = new QWidget;
    auto *flow = new FlowLayout(pills, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(homeviews::metaPill(article.author));
    flow->addWidget(homeviews::metaPill(QString::number(article.readTimeMin) + QStringLiteral(" 分钟")));
    // An article without a topic gets two pills instead of a third, empty one.
    if (!article.topicId.isEmpty())
        flow->addWidget(homeviews::metaPill(article.topicId));
    layout->addWidget(pills);
    layout->addSpacing(12);
    QPushButton *open = homeviews::textButton(QStringLiteral("打开详情 \u2192"));
    open->setObjectName(QStringLiteral("previewOpen"));
    // Does the same as a tap on the card around it, as a visible control for that action.
    connect(open, &QPushButton::clicked, this, [this, article] {
        if (m_actions.onOpenArticle)
            m_actions.onOpenArticle(article);
    });
    layout->addWidget(open, 0, Qt::AlignRight);
    return card;
}

// Finds the hovered article, derives keys for the card and its three slots, and rebuilds the
// column only if a key changed or the caller says the content did. The hover state may signal
// changes that do not alter the preview, and rebuilding then would restart its animations.
void ArticleSection::refreshPreview(bool contentChanged)
{
    if (!m_previewColumn)
        return;
    const std::optional<QString> &hovered = m_hover->hoveredId();
    // Points into m_values.articles and is valid for this call alone. It stays null when nothing
    // is hovered or the hovered id is not on this page, and the column then closes.
    const ZeltoArticle *previewed = nullptr;
    for (const ZeltoArticle &article : m_values.articles) {
        if (hovered && article.id == *hovered) {
            previewed = &article;
            break;
        }
    }
    const QString key = previewed ? QStringLiteral("preview-") + previewed->id : QString();
    QStringList candidateKeys;
    QList<const ZeltoArticle *> candidates;
    if (previewed) {
        // Takes the first three other articles in list order. With A, B, C, D and E listed and B
        // hovered, the candidates are A, C and D.
        for (const ZeltoArticle &article : m_values.articles) {
            if (&article != previewed && candidates.size() < 3)
                candidates << &article;
        }
        // The slot number is part of the key, so an article that moves to another slot counts as
        // new there. Short lists are filled with placeholder keys, which makes the list three long
        // whenever something is previewed; the slot loop below indexes it on that basis.
        for (int i = 0; i < 3; ++i)
            candidateKeys << (i < candidates.size()
                                  ? QStringLiteral("candidate-slot-%1-%2").arg(i).arg(candidates[i]->id)
                                  : QStringLiteral("placeholder-slot-%1").arg(i));
    }
    if (key == m_previewKey && candidateKeys == m_candidateKeys && !contentChanged)
        return;
    // The former keys are kept because the new ones overwrite the members here, while the choice
    // of what animates in is made further down.
    const QString oldKey = m_previewKey;
    const QStringList oldCandidates = m_candidateKeys;
    m_previewKey = key;
    m_candidateKeys = candidateKeys;

    clearLayout(m_previewColumn->layout());
    // The widgets behind these pointers are being deleted, and a width animation still running may
    // call showCardForWidth() before new ones are set.
    m_previewStack = nullptr;
    m_previewScroll = nullptr;
    m_previewCard = nullptr;
    if (!previewed) {
        // The content is already gone, so the column narrows empty.
        animatePreviewWidth(0);
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("articlePreviewScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // While the column opens, its content can be wider than the space so far, which would
    // otherwise bring up a horizontal bar.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *stack = new QWidget;
    stack->setObjectName(QStringLiteral("articlePreviewStack"));
    auto *stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(8);
    QWidget *card = previewCard(*previewed);
    stackLayout->addWidget(card);
    // A refresh of the same article keeps its key, so the card is replaced in place without fading
    // in again.
    if (key != oldKey)
        enter(card, 0.03, 0.04);
    const ColorScheme &s = StyleHelper::scheme();
    for (int i = 0; i < 3; ++i) {
        auto *slot = new TapFrame;
        slot->setObjectName(candidateKeys[i]);
        if (i < candidates.size()) {
            // Copied because the handlers outlive this call, while the candidate pointers do not
            // outlive a change of the article list.
            const ZeltoArticle article = *candidates[i];
            slot->setFixedHeight(52);
            slot->setCursor(Qt::PointingHandCursor);
            slot->setGround(10, s.surfaceContainer, s.outlineVariant);
            // Hovering a candidate is reported to the hover state and does not switch the preview
            // here; that happens when the state emits changed.
            slot->onEnter = [this, id = article.id] { m_hover->enterCandidate(id); };
            slot->onTap = [this, article] {
                if (m_actions.onOpenArticle)
                    m_actions.onOpenArticle(article);
            };
            auto *row = new QHBoxLayout(slot);
            row->setContentsMargins(12, 0, 12, 0);
            row->addWidget(StyleHelper::plainLabel(homeviews::kArticleIcon), 0, Qt::AlignVCenter);
            auto *title = new ElidedLabel(article.title, 1);
            QFont font = title->font();
            font.setPointSizeF(font.pointSizeF() * 0.95);
            title->setFont(font);
            title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            StyleHelper::setMuted(title);
            row->addWidget(title, 1, Qt::AlignVCenter);
        } else {
            slot->setFixedHeight(48);
            slot->setGround(10, s.surfaceContainerLow, s.outlineVariant);
            auto *row = new QHBoxLayout(slot);
            row->setContentsMargins(12, 0, 12, 0);
            auto *bar = new QFrame;
            bar->setFixedHeight(10);
            bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;")
                                   .arg(StyleHelper::css(s.surfaceContainerHighest)));
            row->addWidget(bar, 1, Qt::AlignLeft | Qt::AlignVCenter);
            bar->setMinimumWidth(120);
        }
        stackLayout->addWidget(slot);
        // Only slots whose key changed animate. With A to D listed, moving from A to B turns the
        // slots B, C, D into A, C, D, so just the first one enters. On a fresh opening value(i)
        // yields an empty string, which matches no key, so all three do.
        if (oldCandidates.value(i) != candidateKeys[i])
            enter(slot, 0.0, 0.16);
    }
    stackLayout->addStretch(1);
    scroll->setWidget(stack);
    m_previewColumn->layout()->addWidget(scroll);
    m_previewStack = stack;
    m_previewScroll = scroll;
    m_previewCard = card;
    animatePreviewWidth(kPreviewWidth);
    // If the column already has its full width, no animation frame follows, so the new card and
    // scroll area are sized here. While opening, this applies the width reached so far.
    showCardForWidth(m_previewColumn->minimumWidth());
}

void ArticleSection::showCardForWidth(int columnWidth)
{
    // The card shows nothing while it has less than its minimum; the
    // candidates below it stay.
    if (m_previewCard)
        m_previewCard->setVisible(columnWidth - 14 >= kPreviewCardMinWidth);
    // A scroll area does not grow with what it holds: it takes the stack's
    // height at this width, up to its maximum.
    if (m_previewStack && m_previewScroll) {
        QLayout *stack = m_previewStack->layout();
        // The 14 is the column's left margin. A column 300 wide leaves 286 for the stack, and one
        // narrower than the margin is clamped to 0.
        const int inner = std::max(0, columnWidth - 14);
        // Wrapping text and pills make the height depend on the width, so the layout is asked for
        // its height at exactly this one. A stack taller than the maximum scrolls.
        const int height = stack->hasHeightForWidth() ? stack->totalHeightForWidth(inner)
                                                      : stack->totalSizeHint().height();
        m_previewScroll->setFixedHeight(std::min(kPreviewMaxHeight, height));
    }
}

void ArticleSection::animatePreviewWidth(int target)
{
    if (!m_previewColumn)
        return;
    // The minimum width is the last one set, so an animation reversed midway continues from where
    // the column stands instead of jumping. A column already at the target skips the animation.
    const int from = m_previewColumn->width() == target ? target : m_previewColumn->minimumWidth();
    // Two running animations would both write the width, so the earlier one is stopped first, even
    // when the column turns out to be at its target.
    if (m_widthAnimation) {
        m_widthAnimation->stop();
        m_widthAnimation->deleteLater();
        m_widthAnimation = nullptr;
    }
    if (from == target) {
        m_previewColumn->setFixedWidth(target);
        return;
    }
    auto *animation = new QVariantAnimation(m_previewColumn);
    animation->setDuration(kPreviewAnimationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(target);
    QPointer<QWidget> column(m_previewColumn);
    connect(animation, &QVariantAnimation::valueChanged, m_previewColumn, [this, column](const QVariant &v) {
        if (!column)
            return;
        column->setFixedWidth(v.toInt());
        showCardForWidth(v.toInt());
    });
    m_widthAnimation = animation;
    // The comparison keeps an earlier animation from clearing the pointer to a newer one.
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        if (m_widthAnimation == animation)
            m_widthAnimation = nullptr;
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ArticleSection::refreshRowHighlights()
{
    const std::optional<QString> &hovered = m_hover->hoveredId();
    for (auto it = m_rowCards.cbegin(); it != m_rowCards.cend(); ++it) {
        QWidget *card = it.value();
        if (!card)
            continue;
        // In the narrow form the target is 0 for each row, so nothing stays lit after the preview
        // column is gone.
        const double target = m_builtWide && hovered && *hovered == it.key() ? 1.0 : 0.0;
        // A row made anew (a reload) starts where it should be.
        const QVariant shown = card->property("highlight");
        const double from = shown.isValid() ? shown.toDouble() : target;
        // An animation already heading for the same target is left to run, as restarting it on
        // each hover signal would stretch it out. One heading elsewhere loses its name, so later
        // searches skip it while it waits for deletion, and is then stopped.
        if (auto *running = card->findChild<QVariantAnimation *>(QStringLiteral("rowHighlight"))) {
            if (running->endValue().toDouble() == target)
                continue;
            running->setObjectName(QString());
            running->stop();
        }
        // Nothing needs to move, but a new row still has to receive its background and its stored
        // highlight value.
        if (from == target) {
            paintRow(card, target);
            continue;
        }
        auto *animation = new QVariantAnimation(card);
        animation->setObjectName(QStringLiteral("rowHighlight"));
        animation->setDuration(kRowHighlightMs);
        animation->setEasingCurve(QEasingCurve::OutQuad);
        // Starts from the value last painted: a row that reached 0.4 when the pointer left fades
        // from 0.4 to 0, without flashing to full first.
        animation->setStartValue(from);
        animation->setEndValue(target);
        connect(animation, &QVariantAnimation::valueChanged, card,
                [this, card](const QVariant &v) { paintRow(card, v.toDouble()); });
        // A finished animation lives on until its deferred deletion. Without its name it is not
        // mistaken for a running one.
        connect(animation, &QVariantAnimation::finished, animation, [animation] { animation->setObjectName(QString()); });
        paintRow(card, from);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ArticleSection::paintRow(QWidget *card, double t)
{
    const ColorScheme &s = StyleHelper::scheme();
    const bool dark = StyleHelper::isDark();
    const QColor rest = StyleHelper::surface();
    const QColor lit = dark ? s.surfaceContainerHighest : s.primaryContainer;
    // Blends one colour channel and rounds to nearest: from 100 to 103 at t 0.5 gives int(101.5 +
    // 0.5) = 102.
    const auto channel = [t](int a, int b) { return int(a + (b - a) * t + 0.5); };
    const QColor fill(channel(rest.red(), lit.red()), channel(rest.green(), lit.green()),
                      channel(rest.blue(), lit.blue()));
    // Remembers how far the row is lit, which refreshRowHighlights() reads as the start of its
    // next animation.
    card->setProperty("highlight", t);
    // A highlight animates: each frame of it restyled the row from a new sheet.
    if (auto *row = dynamic_cast<TapFrame *>(card))
        row->setGround(14, fill, StyleHelper::border());
    // A row at rest drops its shadow, which deletes the effect, so unlit rows are painted
    // directly.
    if (t <= 0.0) {
        card->setGraphicsEffect(nullptr);
        return;
    }
    // The shadow is created on the first lit frame and reused on later ones, where only its colour
    // changes.
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(card->graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(card);
        shadow->setOffset(0, 4);
        shadow->setBlurRadius(14);
        card->setGraphicsEffect(shadow);
    }
    QColor color = s.primary;
    // The shadow's strength follows the highlight: at t 0.5 its alpha is 0.12 in the dark theme
    // and 0.09 in the light one.
    color.setAlphaF((dark ? 0.24 : 0.18) * t);
    shadow->setColor(color);
}

} // namespace zl
