#include "pages/chat/model_picker_popup.h"

#include "services/chat/chat_page_layout.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/style_helper.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zl {

ModelPickerPopup::ModelPickerPopup(const QList<ModelInfo> &models, const QRect &button, QWidget *overlay)
    : QWidget(overlay)
{
    setObjectName(QStringLiteral("modelPicker"));
    setAccessibleName(QStringLiteral("model-picker"));
    setGeometry(overlay->rect());
    const ColorScheme &scheme = StyleHelper::scheme();
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("modelPickerCard"));
    m_card->setStyleSheet(QStringLiteral("#modelPickerCard{background:%1;border-radius:10px;}")
                              .arg(StyleHelper::css(scheme.surfaceContainerLow)));
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_card->setGraphicsEffect(shadow);
    QRect place = ChatPageLayout::modelPopupRect(button, int(models.size()));
    place.setHeight(std::min(place.height(), kMaxListHeight));
    m_card->setGeometry(place);

    auto *outer = new QVBoxLayout(m_card);
    outer->setContentsMargins(0, 6, 0, 6);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("modelPickerList"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const ModelInfo &model : models) {
        auto *row = new QPushButton;
        row->setObjectName(QStringLiteral("modelPickerRow"));
        row->setFlat(true);
        row->setMinimumHeight(40);
        row->setCursor(Qt::PointingHandCursor);
        row->setText(PlainText::buttonText(
                row->fontMetrics().elidedText(model.label(), Qt::ElideRight, std::max(60, place.width() - 32))));
        row->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:0 14px;border:none;color:%1;}"
                                          "QPushButton:hover{background:%2;}")
                               .arg(StyleHelper::css(scheme.onSurface), StyleHelper::css(scheme.surfaceContainerHigh)));
        const QString key = model.key();
        connect(row, &QPushButton::clicked, this, [this, key] {
            emit picked(key);
            deleteLater();
        });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll);
    show();
    raise();
}

QRect ModelPickerPopup::listGeometry() const
{
    return m_card->geometry();
}

void ModelPickerPopup::mousePressEvent(QMouseEvent *event)
{
    if (!m_card->geometry().contains(event->position().toPoint())) {
        hide();
        deleteLater();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace zl
