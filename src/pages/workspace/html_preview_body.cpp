/*
 * Shows a document's outline, and in the full form a source excerpt, in read-only text boxes. The
 * constructor decides which boxes exist, and setContent() can then be called repeatedly with new
 * content.
 */
#include "pages/workspace/html_preview_body.h"

#include "services/workspace/html_preview_capture.h"
#include "widgets/theme/style_helper.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zl {

namespace {

QPlainTextEdit *codeBox(const QString &name)
{
    auto *box = new QPlainTextEdit;
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Text can be selected by mouse and keyboard for copying, but links are not made clickable.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return box;
}

} // namespace

HtmlPreviewBody::HtmlPreviewBody(bool compact, QWidget *parent) : QWidget(parent)
{
    setObjectName(compact ? QStringLiteral("html-preview-compact") : QStringLiteral("html-preview-full"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    column->addWidget(StyleHelper::title(QStringLiteral("HTML 结构预览"), nullptr, 1.0));
    m_outline = codeBox(QStringLiteral("html-preview-outline"));
    column->addWidget(m_outline, 1);
    if (!compact) {
        auto *caption = StyleHelper::plainLabel(QStringLiteral("源码（截取）"));
        StyleHelper::setMuted(caption);
        column->addWidget(caption);
        m_source = codeBox(QStringLiteral("html-preview-source"));
        m_source->setFixedHeight(120);
        column->addWidget(m_source);
    }
}

void HtmlPreviewBody::setContent(const QStringList &outline, const QString &document)
{
    const QString text = outline.join(QLatin1Char('\n'));
    // Setting the text resets the cursor, selection and scroll position, so a box whose text is
    // unchanged is left alone.
    if (m_outline->toPlainText() != text)
        m_outline->setPlainText(text);
    // The compact form has no source box, and then the excerpt is not computed either.
    if (m_source) {
        const QString excerpt = HtmlPreviewCapture::sourceExcerpt(document);
        if (m_source->toPlainText() != excerpt)
            m_source->setPlainText(excerpt);
    }
}

} // namespace zl
