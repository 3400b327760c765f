#include "pages/chat/tool_run_detail_dialog.h"

#include "services/chat/live_tool_panel_rules.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zl {

namespace {

QFont mono(int px, QFont::Weight weight = QFont::Normal)
{
    QFont font(QStringLiteral("Consolas"));
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Courier New"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

} // namespace

ToolRunDetailDialog::ToolRunDetailDialog(const LiveToolRun &run, QWidget *parent)
    : QDialog(parent),
      m_title(LiveToolPanelRules::detailTitle(run)),
      m_body(LiveToolPanelRules::detailBody(run))
{
    setObjectName(QStringLiteral("toolRunDetail"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto *card = new QFrame;
    m_card = card;
    card->setObjectName(QStringLiteral("toolRunCard"));
    card->setStyleSheet(QStringLiteral("#toolRunCard{background:#0E1116;border:1px solid #2A3140;border-radius:16px;}"));
    outer->addWidget(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("toolRunBar"));
    bar->setFixedHeight(52);
    bar->setStyleSheet(QStringLiteral("#toolRunBar{border-bottom:1px solid #2A3140;}"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 0, 12, 0);
    barLayout->setSpacing(8);
    for (const char *color : {"#FF5F57", "#FEBC2E", "#28C840"}) {
        auto *dot = new QLabel;
        dot->setFixedSize(12, 12);
        dot->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;").arg(QLatin1String(color)));
        barLayout->addWidget(dot);
    }
    barLayout->addSpacing(8);
    auto *title = new QLabel;
    title->setObjectName(QStringLiteral("toolRunTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title->setFont(mono(16, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color:#9BE59B;"));
    title->setText(title->fontMetrics().elidedText(m_title, Qt::ElideRight, kMaxWidth - 220));
    barLayout->addWidget(title, 1);
    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("toolRunClose"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton{color:#C9D4E5;border:none;padding:4px 10px;}"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    barLayout->addWidget(close);
    layout->addWidget(bar);

    auto *body = new QPlainTextEdit(m_body);
    body->setObjectName(QStringLiteral("toolRunBody"));
    body->setReadOnly(true);
    body->setFont(mono(15));
    body->setFrameShape(QFrame::NoFrame);
    body->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;color:#B8C7E0;padding:16px 18px;}"));
    layout->addWidget(body, 1);

    if (parent) {
        const QRect area = parent->window()->geometry();
        const int w = std::min(kMaxWidth, area.width() - 40) + 40;
        const int h = std::min(kMaxHeight, area.height() - 40) + 40;
        resize(w, h);
        move(area.center() - QPoint(w / 2, h / 2));
    } else {
        resize(kMaxWidth + 40, kMaxHeight + 40);
    }
}

void ToolRunDetailDialog::mousePressEvent(QMouseEvent *event)
{
    // A press beside the card closes the window.
    if (m_card && !m_card->geometry().contains(event->position().toPoint()))
        reject();
    QDialog::mousePressEvent(event);
}

} // namespace zl
