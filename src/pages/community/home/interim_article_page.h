#pragma once

#include "api/pub/content/zelto_article.h"
#include "widgets/common/route_page.h"

namespace zl {

// Shows a post plainly until its full detail page exists; going back ends it
// without a result (nothing was deleted).
class InterimArticlePage : public RoutePage {
    Q_OBJECT
public:
    InterimArticlePage(const ZeltoArticle &article, bool narrowDesktopContent, QWidget *parent = nullptr);

    const QString &articleId() const { return m_articleId; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_articleId;
    bool m_narrow;
};

} // namespace zl
