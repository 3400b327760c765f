#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QVariantAnimation;

namespace zl {

// The shell's handle on the main vertical scroll view of one tab. The shell
// creates one per scrolling tab and hands it to that tab's page; the page
// attaches its main scroll view, so the shell can read and move the page's
// scroll position without knowing the page. At most one view is attached at
// a time: attaching another replaces it, and a destroyed view detaches itself.
class ScrollController : public QObject {
    Q_OBJECT
public:
    explicit ScrollController(QObject *parent = nullptr);
    ~ScrollController() override;

    void attach(QAbstractScrollArea *view);
    // Detaches `view` when it is the attached one.
    void detach(QAbstractScrollArea *view);
    bool hasClients() const { return !m_view.isNull(); }
    QAbstractScrollArea *view() const { return m_view; }

    // All zero without an attached view.
    double pixels() const;
    double minScrollExtent() const;
    double maxScrollExtent() const;
    double viewportHeight() const;

    void jumpTo(double pixels);
    void animateTo(double pixels, int durationMs, QEasingCurve curve = QEasingCurve::OutCubic);

signals:
    // The scroll position or the attached view changed.
    void changed();

private:
    void stopAnimation();

    QPointer<QAbstractScrollArea> m_view;
    QMetaObject::Connection m_valueConnection;
    QMetaObject::Connection m_rangeConnection;
    QMetaObject::Connection m_destroyedConnection;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace zl
