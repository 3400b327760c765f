/*
 * Runs a search as the user types and shows the hits in a list that floats above the field. Edits
 * and focus gains go to the request model, whose changed signal leads to redrawList(), which
 * opens, refills or hides the list. The event filter on the edit handles focus, input method state
 * and keys, and Enter or a tap on a row ends in select().
 */
#include "shell/desktop_global_search_field.h"

#include "shell/search_hit_row.h"
#include "widgets/common/app_icons.h"
#include "widgets/theme/style_helper.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zl {

// m_model takes onSearch from m_fields, not from the moved-from parameter, so m_fields must be
// declared before m_model.
DesktopGlobalSearchField::DesktopGlobalSearchField(Fields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_model(new SearchRequestModel(m_fields.onSearch, SearchRequestModel::Mode::field, this))
    , m_edit(new QLineEdit)
{
    setObjectName(QStringLiteral("desktop-global-search-field"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 6, 0);
    row->setSpacing(6);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("search-field-icon"));
    icon->setPixmap(AppIcons::icon(AppIcons::Kind::search, StyleHelper::muted(), 18).pixmap(18, 18));
    row->addWidget(icon);
    m_edit->setObjectName(QStringLiteral("global-search-input"));
    m_edit->setPlaceholderText(QStringLiteral("全局搜索"));
    m_edit->setFrame(false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    row->addWidget(m_edit, 1);
    m_edit->installEventFilter(this);

    // textEdited fires for user edits and not for clear(), so emptying the field in select()
    // starts no search.
    connect(m_edit, &QLineEdit::textEdited, this, &DesktopGlobalSearchField::onEdited);
    connect(m_model, &SearchRequestModel::changed, this, &DesktopGlobalSearchField::redrawList);
}

DesktopGlobalSearchField::~DesktopGlobalSearchField()
{
    // The list lives in the window, above everything else; it goes with the field.
    delete m_list.data();
}

bool DesktopGlobalSearchField::listOpen() const
{
    return m_list && m_list->isVisible();
}

void DesktopGlobalSearchField::onEdited(const QString &text)
{
    if (m_composing)
        return;
    refreshHits(text);
}

void DesktopGlobalSearchField::refreshHits(const QString &text)
{
    m_highlighted = 0;
    m_model->search(text);
}

void DesktopGlobalSearchField::onFocusChanged(bool focused)
{
    if (focused) {
        refreshHits(m_edit->text());
        return;
    }
    m_model->clear();
    redrawList();
}

void DesktopGlobalSearchField::select(const SearchHit &hit)
{
    // Copied first, because hit may refer to data that the steps below change. The focus goes
    // before the model is cleared, so a redraw after that closes the list, and the callback runs
    // last, on a field already reset.
    const SearchHit chosen = hit;
    m_edit->clear();
    m_edit->clearFocus();
    m_model->clear();
    redrawList();
    if (m_fields.onSelected)
        m_fields.onSelected(chosen);
}

void DesktopGlobalSearchField::submit()
{
    // With the list open, Enter chooses among the rows on show, so m_highlighted indexes the same
    // hits the user sees.
    const QList<SearchHit> shown = hits().mid(0, kShownHits);
    const std::optional<SearchHit> choice =
        SearchRequestModel::enterChoice(listOpen() ? shown : hits(), listOpen(), m_highlighted, m_edit->text());
    if (choice)
        select(*choice);
}

void DesktopGlobalSearchField::moveHighlight(int step)
{
    const int count = int(std::min<qsizetype>(hits().size(), kShownHits));
    if (count == 0)
        return;
    // Adding count keeps the remainder from going negative: with 5 rows, a step of -1 from row 0
    // gives (0 - 1 + 5) % 5 = 4.
    m_highlighted = (m_highlighted + step + count) % count;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setHighlighted(i == m_highlighted);
}

bool DesktopGlobalSearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn:
            onFocusChanged(true);
            break;
        case QEvent::FocusOut:
            onFocusChanged(false);
            break;
        case QEvent::InputMethod: {
            const auto *im = static_cast<QInputMethodEvent *>(event);
            // The filter sees the event before the edit does, so a commit with no new preedit text
            // ends composing first, and the textEdited it causes gets through onEdited().
            m_composing = !im->preeditString().isEmpty();
            break;
        }
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (m_composing)
                break;
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                submit();
                return true;
            }
            // The list is drawn bottom-up: Up walks away from the field.
            if (key->key() == Qt::Key_Up && listOpen()) {
                moveHighlight(1);
                return true;
            }
            if (key->key() == Qt::Key_Down && listOpen()) {
                moveHighlight(-1);
                return true;
            }
            if (key->key() == Qt::Key_Escape && listOpen()) {
                m_model->clear();
                redrawList();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    if (m_list && watched == window() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeList();
    return QWidget::eventFilter(watched, event);
}

void DesktopGlobalSearchField::redrawList()
{
    const QList<SearchHit> shown = hits().mid(0, kShownHits);
    // An answer that arrives after the focus has gone opens nothing.
    const bool open = !shown.isEmpty() && m_edit->hasFocus();
    if (!open) {
        if (m_list)
            m_list->hide();
        // Rows are kept when the list closes, so a tapped row is not deleted while its own onTap
        // is still running select().
        return;
    }
    if (!m_list) {
        auto *frame = new QFrame(window());
        frame->setObjectName(QStringLiteral("global-search-options"));
        // Taking focus would send FocusOut to the edit, which clears the hits and closes the list.
        frame->setFocusPolicy(Qt::NoFocus);
        frame->setAttribute(Qt::WA_StyledBackground);
        m_listRows = new QVBoxLayout(frame);
        m_listRows->setContentsMargins(6, 6, 6, 6);
        m_listRows->setSpacing(0);
        m_list = frame;
        window()->installEventFilter(this);
    }
    // Setting a style sheet restyles every row: only when the look changed.
    const QString css = QStringLiteral("QFrame#global-search-options { background: %1; border: 1px solid %2; "
                                       "border-radius: 12px; }")
                            .arg(StyleHelper::css(StyleHelper::scheme().surfaceContainerHigh),
                                 StyleHelper::css(StyleHelper::border()));
    if (css != m_listCss) {
        m_list->setStyleSheet(css);
        m_listCss = css;
    }
    // The rows stay from one answer to the next and only change their hit;
    // the first hit sits nearest to the field, at the bottom.
    while (m_rows.size() > shown.size())
        delete m_rows.takeLast();
    while (m_rows.size() < shown.size()) {
        auto *row = new SearchHitRow(shown.at(m_rows.size()), kRowHeight, m_list);
        // Reads the hit at tap time, since setHit() below gives a reused row a new one.
        row->onTap = [this, row] { select(row->hit()); };
        m_listRows->insertWidget(0, row);
        m_rows.append(row);
    }
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setHit(shown.at(i));
    // A shorter answer may leave the highlight past the end: 4 with 3 hits becomes 2. shown is not
    // empty here, so the upper bound is at least 0.
    m_highlighted = std::clamp(m_highlighted, 0, int(shown.size()) - 1);
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setHighlighted(i == m_highlighted);
    placeList();
    m_list->show();
    m_list->raise();
}

void DesktopGlobalSearchField::placeList()
{
    if (!m_list)
        return;
    const int rows = int(m_rows.size());
    const int height = std::min(kListMaxHeight, rows * kRowHeight + 12);
    const int width = std::min(kListMaxWidth, std::max(280, this->width()));
    const QPoint topLeft = mapTo(window(), QPoint(0, 0));
    // The list ends 8 above the field while there is room: with the field at 300 and a height of
    // 132 the top is 160. With the field at 100 it would be -40, so it stops at 0 and the list
    // overlaps the field.
    m_list->setGeometry(topLeft.x(), std::max(0, topLeft.y() - height - 8), width, height);
}

} // namespace zl
