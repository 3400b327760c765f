#pragma once

#include <QWidget>

#include <memory>

class QVariantAnimation;
class QVBoxLayout;

namespace zl {

class QuestionSolvingWorkspaceState;

// The desktop main panel: the chips, the upper area in a framed box whose
// height follows the split preset (animated over 220 ms), and the command
// area in a framed box filling the rest. It places the widgets it is given
// and owns them while it holds them.
class WorkspaceMainPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeightAnimationMs = 220;

    WorkspaceMainPanel(std::shared_ptr<QuestionSolvingWorkspaceState> state, QWidget *chips, QWidget *upperArea,
                       QWidget *shellArea, QWidget *parent = nullptr);

    void sync();
    // The upper area's height the formula gives for the panel's size now.
    int targetUpperHeight() const;
    QWidget *upperFrame() const { return m_upperFrame; }
    QWidget *shellFrame() const { return m_shellFrame; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateUpperHeight(bool animate);

    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    QWidget *m_upperFrame;
    QWidget *m_shellFrame;
    QVariantAnimation *m_animation;
    int m_target = -1;
};

} // namespace zl
