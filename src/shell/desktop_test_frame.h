#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;

namespace zl {

// Shows the shell's content in a test frame on the desktop: a fixed
// 1920 × 1080 layout scaled to fit the window, or the largest box of an
// aspect ratio, on a neutral backdrop. Without a frame the content fills it.
class DesktopTestFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFixedWidth = 1920;
    static constexpr int kFixedHeight = 1080;

    struct Placement {
        bool framed = false;
        // The content is laid out at `layoutSize` and drawn scaled by `scale`.
        bool scaled = false;
        QSizeF layoutSize;
        double scale = 1;
        // Where it shows, in the host's coordinates.
        QRectF box;
    };
    // Where `mode` puts the content in a host of `size`; `framed` false
    // when `active` is (a narrow window) or the mode is "off".
    static Placement placementFor(const QString &mode, bool active, QSizeF size);

    explicit DesktopTestFrame(QWidget *content, QWidget *parent = nullptr);
    ~DesktopTestFrame() override;

    void setMode(const QString &mode, bool active);
    const Placement &placement() const { return m_placement; }
    QWidget *content() const { return m_content; }
    // The view that draws a scaled frame, none otherwise.
    QGraphicsView *scaledView() const { return m_view; }
    // Maps a point of the content's layout to the host's coordinates.
    QPointF mapFromContent(QPointF at) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    void enterScaled();
    void leaveScaled();

    QWidget *m_content;
    QString m_mode = QStringLiteral("off");
    bool m_active = false;
    Placement m_placement;
    QGraphicsView *m_view = nullptr;
    QGraphicsScene *m_scene = nullptr;
    QGraphicsProxyWidget *m_proxy = nullptr;
};

} // namespace zl
