#pragma once

#include "api/pub/content/zelto_resource.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace zl {

// The preview of one resource. The address is shown as selectable plain
// text for copying and is never opened from here.
class QuestionBankResourcePreview : public QDialog {
    Q_OBJECT
public:
    // Result of the dialog when the link was put on the clipboard.
    static constexpr int LinkCopied = QDialog::Accepted + 1;

    explicit QuestionBankResourcePreview(const ZeltoResource &resource, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *typeLabel() const { return m_type; }
    QLabel *summaryLabel() const { return m_summary; }
    QLabel *urlLabel() const { return m_url; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *closeButton() const { return m_close; }

private:
    ZeltoResource m_resource;
    QLabel *m_title = nullptr;
    QLabel *m_type = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_url = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace zl
