#pragma once

#include "services/startup/first_launch_auth_gate_model.h"
#include "widgets/common/modal_layer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QTimer>

#include <optional>

class QGraphicsEffect;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace zl {

class AppLoadingIndicator;
class SnackBar;

// The full-window first-launch gate over the main shell: registration (the
// mode it opens in) or sign-in, and "稍后再说". The splash's record flies in
// from the corner and grows behind the form card, circled by four badges.
// The gate holds the pointer and the keyboard until the root removes it, also
// while it fades out, so nothing reaches the shell beneath.
class FirstLaunchAuthGate : public ModalLayer {
    Q_OBJECT
public:
    static constexpr int kIntroMs = 980;
    static constexpr int kDiscTurnMs = 2600;
    static constexpr int kBadgeDriftMs = 18000;
    static constexpr double kMaxPull = 36.0;
    static constexpr int kPullSpringMs = 280;
    static constexpr int kNarrowWidth = 900;

    struct DiscGeometry {
        QPointF centre;
        double diameter = 0;
        double ring = 0;
    };

    explicit FirstLaunchAuthGate(std::optional<QString> initialNotice = std::nullopt, QWidget *parent = nullptr);
    ~FirstLaunchAuthGate() override;

    FirstLaunchAuthGateModel *model() const { return m_model; }
    // What lies beneath, blurred behind the nearly opaque backdrop.
    void setBackdrop(const QPixmap &beneath);

    QLineEdit *usernameField() const { return m_username; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *confirmField() const { return m_confirm; }
    QPushButton *mainButton() const { return m_mainButton; }
    QPushButton *modeLink() const { return m_modeLink; }
    QPushButton *laterButton() const { return m_laterButton; }
    QLabel *messageLabel() const { return m_message; }
    QWidget *card() const { return m_card; }
    double pull() const { return m_pull; }

    // The layout rules, by window size in logical pixels.
    static bool isNarrow(double windowWidth) { return windowWidth < kNarrowWidth; }
    // Where the splash's disc was.
    static DiscGeometry startGeometry(QSizeF window);
    // Where the gate's disc settles.
    static DiscGeometry endGeometry(QSizeF window);
    static double cardWidth(double windowWidth);
    // Relative alignment of the card; `lift` is the on-screen keyboard's share (0..1).
    static QPointF cardAlignment(double windowWidth, double lift);
    // The pull after one vertical drag step `dy`, stiffening as it grows.
    static double pullAfterDrag(double pull, double dy);
    // Centre and diameter of orbit badge `i` (0..3) at drift value `t` (0..1).
    static QPointF badgeCentre(int i, bool narrow, double t, QPointF discCentre, double discDiameter);
    static double badgeDiameter(int i, double discDiameter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildCard();
    void applyThemeColors();
    void refresh();
    void applyFieldIcons();
    void layoutCard(bool animate);
    void tick();
    double introValue() const;
    double keyboardLift() const;
    DiscGeometry currentDisc() const;
    void releasePull();
    void showSnackBar(const QString &text, int durationMs);
    void unfocusCurrentInput();
    void startClosing();

    FirstLaunchAuthGateModel *m_model;
    QWidget *m_card = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_form = nullptr;
    QLabel *m_usernameLabel = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLabel *m_confirmLabel = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
    QAction *m_usernameIcon = nullptr;
    QAction *m_passwordEye = nullptr;
    QAction *m_confirmEye = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_mainButton = nullptr;
    AppLoadingIndicator *m_spinner = nullptr;
    QPushButton *m_modeLink = nullptr;
    QPushButton *m_laterButton = nullptr;
    SnackBar *m_snackBar = nullptr;
    bool m_recolourPending = false;
    QGraphicsEffect *m_cardEffect = nullptr;

    QElapsedTimer m_clock;
    QTimer m_frame;
    qint64 m_closeStartedAt = -1;
    QImage m_blurSoft;
    QImage m_blurStrong;

    QPointF m_align;
    QPointF m_alignTarget;
    bool m_alignKnown = false;
    QVariantAnimation *m_alignAnim = nullptr;
    double m_cardHeight = -1;
    double m_cardHeightTarget = -1;
    QVariantAnimation *m_heightAnim = nullptr;
    std::optional<FirstLaunchAuthGateModel::Mode> m_shownMode;

    double m_pull = 0.0;
    bool m_dragging = false;
    double m_dragLastY = 0.0;
    QVariantAnimation *m_pullSpring = nullptr;
};

} // namespace zl
