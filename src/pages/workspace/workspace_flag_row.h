#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QToolButton;

namespace zl {

// One flag of the info panel: the flag as selectable monospaced text that
// scrolls sideways, an optional note, the source chip and icon buttons.
class WorkspaceFlagRow : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString tooltip;
        QString iconName;     // a theme icon, else the glyph
        QString glyph;        // when empty, the style's document icon
        std::function<void()> run;
    };

    WorkspaceFlagRow(const QString &flag, const QList<Action> &actions, QWidget *parent = nullptr);

    // The note under the flag (none when empty), green when matched.
    void setNote(const QString &note, bool matched);
    void setSource(const QString &source);

    QLineEdit *flagField() const { return m_flag; }
    QLabel *noteLabel() const { return m_note; }
    QAbstractButton *sourceChip() const { return m_chip; }
    QToolButton *button(const QString &tooltip) const;

private:
    QLineEdit *m_flag;
    QLabel *m_note;
    QAbstractButton *m_chip;
    QList<QToolButton *> m_buttons;
};

} // namespace zl
