/*
 * Lays out a resource as a text column beside a preview button and keeps its own copy of the
 * record. The content is set once in the constructor; there is no update method, so changed data
 * calls for a new card. The button's click leaves as previewRequested without an argument, and
 * resource() supplies the record to show.
 */
#include "pages/question_bank/question_bank_resource_card.h"

#include "pages/question_bank/question_bank_elided_label.h"
#include "pages/question_bank/question_bank_meta_pill.h"
#include "widgets/common/flow_layout.h"
#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

QuestionBankResourceCard::QuestionBankResourceCard(const ZeltoResource &resource, QWidget *parent)
    : SurfaceFrame(16, parent), m_resource(resource)
{
    setObjectName(QStringLiteral("qbResourceCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);

    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    QLabel *title = StyleHelper::plainLabel(resource.title, this);
    title->setWordWrap(true);
    StyleHelper::scaleFont(title, 1.08, QFont::Bold);
    column->addWidget(title);

    auto *summary = new QuestionBankElidedLabel(resource.summary, 2, this);
    // Starts from the label's own palette and replaces one role, so its other colours stay as they
    // were.
    QPalette p = summary->palette();
    p.setColor(QPalette::WindowText, StyleHelper::muted());
    summary->setPalette(p);
    column->addWidget(summary);

    auto *pills = new QWidget(this);
    auto *flow = new FlowLayout(pills, 6, 6);
    for (const QString &text : metaTexts(resource))
        flow->addWidget(new QuestionBankMetaPill(text, pills));
    // Marks the container's height as dependent on its width, since wrapped pills take more rows
    // in a narrow card.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    pills->setSizePolicy(policy);
    column->addWidget(pills);
    // The column's stretch of 1 gives it the spare width, while the button with stretch 0 does not
    // compete for it.
    row->addLayout(column, 1);

    m_preview = new QPushButton(QStringLiteral("资源预览"), this);
    m_preview->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_preview, 0, Qt::AlignVCenter);
    connect(m_preview, &QPushButton::clicked, this, &QuestionBankResourceCard::previewRequested);
}

QStringList QuestionBankResourceCard::metaTexts(const ZeltoResource &resource)
{
    // Id "r3" with an empty type and the tag "intro" gives "r3", "unknown", "intro", so the second
    // pill is not blank.
    QStringList texts{resource.id, resource.type.isEmpty() ? QStringLiteral("unknown") : resource.type};
    texts += resource.tags;
    return texts;
}

} // namespace zl
