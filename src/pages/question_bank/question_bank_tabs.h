#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace zl {

// The bar of the four question bank tabs. It remembers only which tab the
// pointer is over; the selection comes from the owner.
class QuestionBankTabs : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        QString id;
        QString label;
    };
    static const QList<Tab> &tabs();

    explicit QuestionBankTabs(QWidget *parent = nullptr);

    void setSelected(const QString &id);
    QString selected() const { return m_selected; }
    // Wide form (a window of at least 1024): faded logo at the left, then
    // the tabs in a row of 760 at the right. Narrow: the tabs fill the width.
    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    std::optional<QString> hovered() const { return m_hovered; }
    QRect tabRect(const QString &id) const;
    QRect logoRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRect rowRect() const;
    int tabAt(const QPoint &pos) const;
    void setHovered(const std::optional<QString> &id);
    void animateTo(QList<double> &values, int index, double target, int ms);

    QString m_selected = QStringLiteral("bank");
    std::optional<QString> m_hovered;
    bool m_wide = true;
    // Per tab: how far its fill has moved toward selected (0..1) and raised (0..1).
    // Per tab, each animated toward its target: the selected fill (160 ms),
    // the hover lift (160 ms) and the selected label style (140 ms).
    QList<double> m_fillAmount;
    QList<double> m_hoverAmount;
    QList<double> m_labelAmount;
    // The running animation of each (value list, tab), stopped by a newer one.
    QHash<int, QPointer<QVariantAnimation>> m_animations;
};

} // namespace zl
