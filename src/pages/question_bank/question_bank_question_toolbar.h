/*
 * Declares a toolbar that reports keyword and track choices through two signals and receives its
 * chips through setTracks.
 */
#pragma once

#include "widgets/common/surface_frame.h"
#include <QStringList>

namespace zl {

class QuestionBankChipRow;
class QuestionBankSearchField;

// Search field and track chips over the question list.
class QuestionBankQuestionToolbar : public SurfaceFrame {
    Q_OBJECT
public:
    explicit QuestionBankQuestionToolbar(QWidget *parent = nullptr);

    // Hands the list and the selection to the chip row together; the toolbar keeps no copy of
    // either.
    void setTracks(const QStringList &tracks, const QString &selectedTrack);
    QuestionBankSearchField *searchField() const { return m_field; }
    QuestionBankChipRow *chipRow() const { return m_chips; }

signals:
    void keywordChanged(const QString &text);
    void trackChanged(const QString &track);

private:
    // Both are created in the constructor as children of the toolbar, which deletes them.
    QuestionBankSearchField *m_field = nullptr;
    QuestionBankChipRow *m_chips = nullptr;
};

} // namespace zl
