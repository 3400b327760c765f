/*
 * Shows one article as a scrolling column of back button, title, author line and text. The
 * constructor copies the article's text into labels and keeps just the id and the narrow flag, so
 * later changes to the article are not seen. resizeEvent then adjusts the side margins to the
 * window, and the back button ends the page through finish().
 */
#include "pages/community/home/interim_article_page.h"

#include "services/community/home_rules.h"
#include "widgets/theme/style_helper.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zl {

InterimArticlePage::InterimArticlePage(const ZeltoArticle &article, bool narrowDesktopContent, QWidget *parent)
    : RoutePage(parent), m_articleId(article.id), m_narrow(narrowDesktopContent)
{
    setObjectName(QStringLiteral("blogDetailPage"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport width, which the wrapped labels need in order to break
    // their lines instead of running wide.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    // Starting margins; resizeEvent replaces the left and right ones and must repeat the same 16
    // above and 96 below.
    layout->setContentsMargins(16, 16, 16, 96);
    layout->setSpacing(12);
    auto *back = new QPushButton(QStringLiteral("\u2190 返回"));
    back->setObjectName(QStringLiteral("detailBack"));
    connect(back, &QPushButton::clicked, this, [this] { finish(); });
    layout->addWidget(back, 0, Qt::AlignLeft);
    QLabel *title = StyleHelper::title(article.title, nullptr, 1.6);
    title->setObjectName(QStringLiteral("detailTitle"));
    layout->addWidget(title);
    QLabel *meta = StyleHelper::wrappedLabel(article.author + QStringLiteral(" · ")
                                             + QString::number(article.readTimeMin) + QStringLiteral(" 分钟 · ")
                                             + article.publishedAt);
    StyleHelper::setMuted(meta);
    layout->addWidget(meta);
    // Plain text until the Markdown view comes with the detail page.
    QLabel *content = StyleHelper::wrappedLabel(article.contentMd.isEmpty() ? article.excerpt
                                                                            : article.contentMd.left(20000));
    content->setObjectName(QStringLiteral("detailContent"));
    content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(content);
    layout->addStretch(1);
    // Set only after the body has its layout and contents; the scroll area becomes its owner here.
    scroll->setWidget(body);
}

// The inset follows the width of the whole window, not of this page. The scroll area and its
// widget are checked because a resize may come before both exist.
void InterimArticlePage::resizeEvent(QResizeEvent *event)
{
    RoutePage::resizeEvent(event);
    const int inset = home::narrowSideInset(m_narrow, window()->width());
    if (auto *scroll = findChild<QScrollArea *>(); scroll && scroll->widget())
        scroll->widget()->layout()->setContentsMargins(inset, 16, inset, 96);
}

} // namespace zl
