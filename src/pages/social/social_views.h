#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace zl {

class RoutePage;
class SnackBar;
class SocialLazyList;

namespace socialviews {

enum class ButtonKind { filled, tonal, outlined, text };
QPushButton *button(ButtonKind kind, const QString &text, const QString &objectName);
// A dense row: the title over the subtitle (plain, one line each, cut with
// an ellipsis) and the buttons trailing, `spacing` apart.
QWidget *listRow(const QString &title, const std::optional<QString> &subtitle, const QList<QPushButton *> &buttons, int spacing);
// A bold section title on the left and a "刷新" text button on the right.
QWidget *header(const QString &title, QPushButton **refresh, const QString &refreshName);
// A social page acts with the token it was opened with: once the stored
// sign-in changes it belongs to no one, so it finishes and its pusher
// removes it (with the shell, it goes as part of it anyway).
void closeOnSignInChange(RoutePage *page);
// The frame of every social page: its bar with the back button, then a
// column as wide as the window allows up to `maxWidth`, centred beyond it.
QVBoxLayout *pageColumn(RoutePage *page, const QString &title, const QString &backObjectName, int maxWidth,
                        int spacing);
// A state's notices, shown on the page's snack bar while it lives.
std::function<void(const QString &)> noticeOn(SnackBar *bar);

} // namespace socialviews

// A list box: a progress ring while loading, else a centred empty text, else
// the rows (built as they scroll into view, divided by lines of 1).
class SocialListBox : public QWidget {
    Q_OBJECT
public:
    SocialListBox(const QString &emptyText, const QString &objectName, bool smallRing, QWidget *parent = nullptr);
    void showLoading();
    // Shows `count` rows made by `build`, or the empty text for none.
    void showRows(int count, std::function<QWidget *(int)> build);
    SocialLazyList *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    bool showsEmpty() const;
    bool showsLoading() const;

private:
    QStackedLayout *m_stack;
    QLabel *m_empty;
    SocialLazyList *m_list;
};

} // namespace zl
