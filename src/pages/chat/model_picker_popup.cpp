#include "pages/chat/model_picker_popup.h"

#include "services/chat/chat_page_layout.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/style_helper.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace zl {

ModelPickerPopup::ModelPickerPopup(const QList<ModelInfo> &models, const QRect &button, QWidget *overlay)
    : QWidget(overlay)
{
    setObjectName(QStringLiteral("modelPicker"));
    setAccessibleName(QStringLiteral("model-picker"));
    setGeometry(overlay->rect());
    const ColorScheme &scheme = StyleHelper::scheme();
    // The card sits in a frame of its own that fades and leaves room for
    // the shadow.
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("modelPickerFrame"));
    m_fade = new QGraphicsOpacityEffect(m_frame);
    m_fade->setOpacity(0.0);
    m_frame->setGraphicsEffect(m_fade);
    m_card = new QFrame(m_frame);
    m_card->setObjectName(QStringLiteral("modelPickerCard"));
    // The frame paints the card's shadow itself: one graphics effect (the
    // fade) is all a widget tree takes without painting twice.
    m_frame->installEventFilter(this);
    // The top comes from the estimate of 48 px a row; the card is as tall as
    // its rows and padding, so a short list shows whole and a long one scrolls.
    m_place = ChatPageLayout::modelPopupRect(button, int(models.size()));
    const int content = int(models.size()) * kRowHeight + 2 * kListPadding;
    m_place.setHeight(std::min(content, kMaxListHeight));

    auto *outer = new QVBoxLayout(m_card);
    outer->setContentsMargins(0, kListPadding, 0, kListPadding);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("modelPickerList"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const ModelInfo &model : models) {
        auto *row = new QPushButton;
        row->setObjectName(QStringLiteral("modelPickerRow"));
        row->setFlat(true);
        row->setFixedHeight(kRowHeight);
        row->setCursor(Qt::PointingHandCursor);
        row->setText(PlainText::buttonText(
                row->fontMetrics().elidedText(model.label(), Qt::ElideRight, std::max(60, m_place.width() - 40))));
        row->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:0 14px;border:none;color:%1;}"
                                          "QPushButton:hover{background:%2;}")
                               .arg(StyleHelper::css(scheme.onSurface), StyleHelper::css(scheme.surfaceContainerHigh)));
        const QString key = model.key();
        connect(row, &QPushButton::clicked, this, [this, key] {
            if (m_closing)
                return;
            // The choice is applied at once; the list then fades out.
            emit picked(key);
            dismiss();
        });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    m_scroll->setWidget(list);
    outer->addWidget(m_scroll);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyProgress(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_closing)
            deleteLater();
    });
    applyProgress(0.0);
    show();
    raise();
    m_animation->start();
}

QRect ModelPickerPopup::cardGeometry() const
{
    return m_card->geometry().translated(m_frame->pos());
}

void ModelPickerPopup::applyProgress(double t)
{
    m_progress = t;
    const int slide = int(std::lround(m_place.height() * kSlide * (1.0 - t)));
    // The frame leaves room around the card for its shadow.
    m_frame->setGeometry(m_place.translated(0, slide).adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom));
    m_card->setGeometry(kShadowRoom, kShadowRoom, m_place.width(), m_place.height());
    m_fade->setOpacity(t);
    // Open, it is drawn as it is, without the effect's pass.
    m_fade->setEnabled(t < 1.0);
}

bool ModelPickerPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frame && event->type() == QEvent::Paint) {
        // A raised card: a soft shadow, darker near the card and below it.
        QPainter painter(m_frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF card = QRectF(m_card->geometry());
        for (int i = kShadowRoom / 2; i >= 1; --i) {
            painter.setBrush(QColor(0, 0, 0, 6));
            painter.drawRoundedRect(card.translated(0, 4).adjusted(-i, -i, i, i), 10 + i, 10 + i);
        }
        // The card itself, drawn here so the fade carries it whole.
        painter.setBrush(StyleHelper::scheme().surfaceContainerLow);
        painter.drawRoundedRect(card, 10, 10);
    }
    return QWidget::eventFilter(watched, event);
}

void ModelPickerPopup::dismiss()
{
    if (m_closing)
        return;
    m_closing = true;
    // Input goes to the page again at once; the card fades out.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const double from = m_progress;
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(std::max(1, int(kAnimationMs * from)));
    m_animation->start();
}

void ModelPickerPopup::mousePressEvent(QMouseEvent *event)
{
    if (!cardGeometry().contains(event->position().toPoint())) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace zl
