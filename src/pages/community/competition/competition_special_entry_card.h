#pragma once

#include <QWidget>

#include <functional>

class QGraphicsDropShadowEffect;
class QLabel;
class QVariantAnimation;

namespace zl {

// The competition special's card in the project section: a row with a
// trophy, the title, a subtitle and a chevron. In demo mode the pointer over
// it highlights it (primary outline, soft shadow, the chevron slides in);
// outside demo mode it never highlights. A tap opens the page.
class CompetitionSpecialEntryCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDemoAnimationMs = 200;
    static constexpr int kAnimationMs = 120;
    static constexpr int kChevronMs = 180;

    CompetitionSpecialEntryCard(bool demoMode, std::function<void()> onOpen, QWidget *parent = nullptr);

    bool demoMode() const { return m_demoMode; }
    bool hovered() const { return m_hovered; }
    bool highlighted() const { return m_demoMode && m_hovered; }
    // The look's progress towards the highlight, 0 to 1.
    double highlightProgress() const { return m_progress; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setHovered(bool hovered);
    void applyProgress();
    void placeChevron();

    bool m_demoMode;
    std::function<void()> m_onOpen;
    bool m_hovered = false;
    double m_progress = 0;
    double m_chevronProgress = 0;
    QLabel *m_trophy;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_chevronBox;
    QLabel *m_chevron;
    QWidget *m_frame;
    QGraphicsDropShadowEffect *m_shadow;
    QVariantAnimation *m_look;
    QVariantAnimation *m_slide;
};

} // namespace zl
