#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/runtime/zelto_question_runtime_item.h"

#include "widgets/common/surface_frame.h"

#include <optional>

class QLabel;
class QPushButton;

namespace zl {

// One question of the bank: title and difficulty, meta pills, the solved
// mark and the environment line, and the button that opens the question.
class QuestionBankQuestionCard : public SurfaceFrame {
    Q_OBJECT
public:
    QuestionBankQuestionCard(const ZeltoQuestion &question, bool done,
                             const std::optional<ZeltoQuestionRuntimeItem> &runtimeItem,
                             QWidget *parent = nullptr);

    // Updates the two marks in place (a solved mark or the availability changed).
    void setMarks(bool done, const std::optional<ZeltoQuestionRuntimeItem> &runtimeItem);

    static QString doneText(bool done);
    // "环境未就绪" without an item, "环境运行中" for exactly "running", else "环境已停止".
    static QString environmentText(const std::optional<ZeltoQuestionRuntimeItem> &runtimeItem);
    // The pill texts in order: id, track, points with " pts", then the tags.
    static QStringList metaTexts(const ZeltoQuestion &question);

    const ZeltoQuestion &question() const { return m_question; }
    QLabel *doneLabel() const { return m_done; }
    QLabel *environmentLabel() const { return m_environment; }
    QPushButton *openButton() const { return m_open; }

signals:
    void openRequested();

private:
    ZeltoQuestion m_question;
    QLabel *m_done = nullptr;
    QLabel *m_environment = nullptr;
    QPushButton *m_open = nullptr;
    bool m_marked = false;
    bool m_shownDone = false;
    QString m_shownEnvironment;
};

} // namespace zl
