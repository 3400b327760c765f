#pragma once

#include "api/pub/content/zelto_resource.h"

#include "widgets/common/surface_frame.h"

class QPushButton;

namespace zl {

// One learning resource: title, a two-line summary, meta pills and the
// button that opens its preview.
class QuestionBankResourceCard : public SurfaceFrame {
    Q_OBJECT
public:
    explicit QuestionBankResourceCard(const ZeltoResource &resource, QWidget *parent = nullptr);

    // The pill texts in order: id, type ("unknown" when empty), then the tags.
    static QStringList metaTexts(const ZeltoResource &resource);

    const ZeltoResource &resource() const { return m_resource; }
    QPushButton *previewButton() const { return m_preview; }

signals:
    void previewRequested();

private:
    ZeltoResource m_resource;
    QPushButton *m_preview = nullptr;
};

} // namespace zl
