/*
 * Shows a resource in a modal dialog and offers to copy its address. The constructor builds all
 * widgets, puts placeholders where type, summary or address are empty, and adds the tag pills if
 * there are tags. The dialog's result tells the caller how it ended: LinkCopied after a copy,
 * Rejected after the close button. Showing any notice about the copy is left to the caller.
 */
#include "pages/question_bank/question_bank_resource_preview.h"

#include "pages/question_bank/question_bank_meta_pill.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

QuestionBankResourcePreview::QuestionBankResourcePreview(const ZeltoResource &resource, QWidget *parent)
    : QDialog(parent), m_resource(resource)
{
    PlainText::setWindowTitle(this, resource.title);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);

    m_title = StyleHelper::plainLabel(resource.title, this);
    m_title->setWordWrap(true);
    StyleHelper::scaleFont(m_title, 1.25, QFont::Bold);
    column->addWidget(m_title);

    auto *content = new QWidget(this);
    // A fixed width gives the wrapped labels and the pills a known line length, so their height
    // follows from the text instead of the text widening the dialog.
    content->setFixedWidth(560);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    // An empty type shows as "-", which keeps the line in place. Summary and address below get
    // placeholders in the same way.
    m_type = StyleHelper::plainLabel(
        QStringLiteral("类型: ") + (resource.type.isEmpty() ? QStringLiteral("-") : resource.type), content);
    m_summary = StyleHelper::plainLabel(
        resource.summary.isEmpty() ? QStringLiteral("无摘要") : resource.summary, content);
    m_summary->setWordWrap(true);
    m_url = StyleHelper::plainLabel(resource.url.isEmpty() ? QStringLiteral("-") : resource.url, content);
    m_url->setWordWrap(true);
    m_url->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Selectable for copying; plain text, so nothing here is a link to follow.
    m_url->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_url->setOpenExternalLinks(false);
    for (QLabel *label : {m_type, m_summary, m_url})
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->addWidget(m_type);
    body->addWidget(m_summary);
    body->addWidget(m_url);
    // Without tags no container is added, which also avoids an extra gap of the layout's spacing
    // under the address.
    if (!resource.tags.isEmpty()) {
        auto *pills = new QWidget(content);
        auto *flow = new FlowLayout(pills, 6, 6);
        for (const QString &tag : resource.tags)
            flow->addWidget(new QuestionBankMetaPill(tag, pills));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        pills->setSizePolicy(policy);
        body->addWidget(pills);
    }
    column->addWidget(content);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_copy = new QPushButton(QStringLiteral("复制链接"), this);
    // The address label shows "-" when there is no address, but that placeholder cannot be copied:
    // the button is disabled on the same condition.
    m_copy->setEnabled(!resource.url.isEmpty());
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setDefault(true);
    actions->addWidget(m_copy);
    actions->addWidget(m_close);
    column->addLayout(actions);

    // Reads the member copy because the constructor's parameter may be gone by the time of the
    // click. The clipboard is filled before done() ends the dialog, so a caller seeing LinkCopied
    // can rely on the text having been handed over.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_resource.url);
        // LinkCopied is 2, one above Accepted, so QDialog emits finished(2) but not accepted().
        // Callers have to compare the result with LinkCopied.
        done(LinkCopied);
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace zl
