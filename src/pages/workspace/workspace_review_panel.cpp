/*
 * Draws one finished review as a frame with a score heading, source, summary, basis and two groups
 * of graded lines. Everything is built in the constructor from the result passed in, and there is
 * no update method, so a new result needs a new panel. The static functions turn result fields
 * into text and colours without needing a widget, and addGroup uses them for each line.
 */
#include "pages/workspace/workspace_review_panel.h"

#include "services/workspace/workspace_review.h"
#include "widgets/theme/style_helper.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace zl {

namespace {

QString oneDecimal(double value)
{
    // Limits first, then rounds to one decimal: 120 becomes "100.0", -3 becomes "0.0" and 85.46
    // becomes "85.5".
    return QString::number(std::clamp(value, 0.0, 100.0), 'f', 1);
}

} // namespace

WorkspaceReviewPanel::WorkspaceReviewPanel(const ColorScheme &scheme, const WorkspaceReviewResult &result,
                                           QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("workspace-review-panel"));
    setStyleSheet(StyleHelper::frameCss(objectName(), 12));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);

    auto *heading = new QHBoxLayout;
    heading->addWidget(StyleHelper::title(QStringLiteral("AI 成绩评定"), this, 1.0));
    heading->addStretch(1);
    m_score = StyleHelper::plainLabel(scoreText(result), this);
    m_score->setObjectName(QStringLiteral("workspace-review-score"));
    StyleHelper::scaleFont(m_score, 1.0, QFont::Bold);
    // A score of exactly 80 already counts as green.
    StyleHelper::setTextColor(m_score, result.score >= 80 ? QColor(0xFF2E7D32u) : StyleHelper::text());
    heading->addWidget(m_score);
    column->addLayout(heading);

    m_source = StyleHelper::wrappedLabel(sourceText(result), this);
    m_source->setObjectName(QStringLiteral("workspace-review-source"));
    StyleHelper::setMuted(m_source);
    column->addWidget(m_source);
    QLabel *summary = StyleHelper::wrappedLabel(result.summary, this);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(summary);
    QLabel *basis = StyleHelper::wrappedLabel(QStringLiteral("评定依据: ") + result.basis, this);
    basis->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StyleHelper::setMuted(basis);
    column->addWidget(basis);

    // Each call appends to the column, so the order of the two calls is the order on screen. A
    // line whose scope is neither "wp" nor "cmd" appears in neither group.
    m_wpLines = addGroup(scheme, result, QStringLiteral("wp"), QStringLiteral("WP 行级评定 ("));
    m_cmdLines = addGroup(scheme, result, QStringLiteral("cmd"), QStringLiteral("CMD 行级评定 ("));
}

// Goes through the lines twice: once to count those of the scope, for the heading and the height,
// and once to write them. It adds to layout(), so the constructor must have set the column first.
QTextEdit *WorkspaceReviewPanel::addGroup(const ColorScheme &scheme, const WorkspaceReviewResult &result,
                                          const QString &scope, const QString &heading)
{
    int count = 0;
    for (const WorkspaceReviewedLine &line : result.lines)
        count += line.scope == scope ? 1 : 0;
    layout()->addWidget(StyleHelper::title(heading + QString::number(count) + QLatin1Char(')'), this, 1.0));

    auto *view = new QTextEdit(this);
    view->setObjectName(QStringLiteral("workspace-review-") + scope + QStringLiteral("-lines"));
    view->setReadOnly(true);
    view->setAcceptRichText(false);
    view->setFrameShape(QFrame::NoFrame);
    // One line each, so the height follows the count without a layout pass.
    view->setLineWrapMode(QTextEdit::NoWrap);
    view->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // Inserted as plain text with a colour per line: nothing is interpreted.
    QTextCursor cursor(view->document());
    bool first = true;
    for (const WorkspaceReviewedLine &line : result.lines) {
        if (line.scope != scope)
            continue;
        // A new document already holds one empty block, which takes the first line. A block is
        // therefore added only between lines, and no empty line is left at the end.
        if (!first)
            cursor.insertBlock();
        first = false;
        QTextCharFormat format;
        format.setForeground(_reviewLabelColor(line.label, scheme));
        cursor.insertText(lineText(line), format);
    }
    // Text height plus the document margin above and below, the frame and 6 spare pixels. With a
    // line spacing of 17, a margin of 4 and no frame, 3 lines need 51 + 8 + 6 = 65, while 20 lines
    // need 354 and are cut to 320 and scroll. An empty group gets 0 and is hidden, leaving only
    // its heading with the count 0.
    const int height = count * QFontMetrics(view->font()).lineSpacing()
        + int(2 * view->document()->documentMargin()) + 2 * view->frameWidth() + 6;
    view->setFixedHeight(std::clamp(count == 0 ? 0 : height, 0, kMaxGroupHeight));
    view->setVisible(count > 0);
    layout()->addWidget(view);
    return view;
}

// Only the fair label follows the theme; the other labels have fixed colours in every scheme.
QColor WorkspaceReviewPanel::_reviewLabelColor(WorkspaceReviewLabel label, const ColorScheme &scheme)
{
    switch (label) {
    case WorkspaceReviewLabel::confused:
        return QColor(0xFFFF9100u);
    case WorkspaceReviewLabel::fair:
        // Falls back to onSurface when the scheme leaves the variant colour unset.
        return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
    case WorkspaceReviewLabel::excellent:
        return QColor(0xFF43A047u);
    case WorkspaceReviewLabel::needLearning:
        return QColor(0xFFF4511Eu);
    case WorkspaceReviewLabel::duplicate:
        return QColor(0xFF78909Cu);
    case WorkspaceReviewLabel::irrelevant:
        return QColor(0xFF616161u);
    }
    // Reached only by a value outside the listed labels. With no default case, a compiler that
    // checks switches can point out a label added later.
    return scheme.onSurface;
}

QString WorkspaceReviewPanel::scoreText(const WorkspaceReviewResult &result)
{
    return QStringLiteral("总分 ") + oneDecimal(result.score) + QStringLiteral(" / 100");
}

// The two additions are independent of each other. A remote result, graded again after a first
// 72.5, reads "来源: zlapi · 已重评 · 初评72.5".
QString WorkspaceReviewPanel::sourceText(const WorkspaceReviewResult &result)
{
    QString text = QStringLiteral("来源: ") + (result.remoteUsed ? QStringLiteral("zlapi") : QStringLiteral("local"));
    if (result.rechecked)
        text += QStringLiteral(" · 已重评");
    if (result.rawInitialScore)
        text += QStringLiteral(" · 初评") + oneDecimal(*result.rawInitialScore);
    return text;
}

QString WorkspaceReviewPanel::lineText(const WorkspaceReviewedLine &line)
{
    return (line.scope == QLatin1String("cmd") ? QStringLiteral("CMD") : QStringLiteral("WP")) + QLatin1Char('#')
        + QString::number(line.lineNumber) + QStringLiteral(": ") + WorkspaceReview::labelText(line.label)
        + QLatin1Char(' ') + WorkspaceReview::labelSymbol(line.label) + QStringLiteral(" 依据: ") + line.reason;
}

} // namespace zl
