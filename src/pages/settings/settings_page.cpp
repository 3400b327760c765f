#include "pages/settings/settings_page.h"

#include "widgets/theme/style_helper.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

namespace zl {

namespace {

QString onOff(bool value)
{
    return value ? QStringLiteral("开") : QStringLiteral("关");
}

QLabel *plainLabel(const QString &text)
{
    return StyleHelper::plainLabel(text);
}

} // namespace

SettingsPage::SettingsPage(Values values, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("page-settings"));
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(16);

    auto *bar = new QHBoxLayout;
    auto *back = new QPushButton(QStringLiteral("返回"));
    back->setObjectName(QStringLiteral("settingsBack"));
    auto *title = plainLabel(QStringLiteral("设置"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    bar->addWidget(back);
    bar->addWidget(title, 1);
    layout->addLayout(bar);

    // The values as they stand; the controls that change them come with the
    // full page.
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    form->addRow(plainLabel(QStringLiteral("主页强制手机布局")), plainLabel(onOff(m_values.forceMobileHome)));
    form->addRow(plainLabel(QStringLiteral("题库强制手机布局")), plainLabel(onOff(m_values.forceMobileQuestionBank)));
    form->addRow(plainLabel(QStringLiteral("禁用加载失败（使用本地资源）")),
                 plainLabel(onOff(m_values.disableLoadFailureUseLocal)));
    form->addRow(plainLabel(QStringLiteral("启用错误日志入口（仅桌面）")), plainLabel(onOff(m_values.enableErrorLogEntry)));
    form->addRow(plainLabel(QStringLiteral("桌面窄版内容宽度")), plainLabel(onOff(m_values.narrowDesktopContent)));
    form->addRow(plainLabel(QStringLiteral("外观模式")), plainLabel(m_values.themeMode));
    form->addRow(plainLabel(QStringLiteral("测试：桌面画幅")), plainLabel(m_values.desktopTestFrameMode));
    form->addRow(plainLabel(QStringLiteral("默认开屏页")), plainLabel(m_values.defaultLaunchPage));
    form->addRow(plainLabel(QStringLiteral("公开 WriteUp 自动发布")), plainLabel(onOff(m_values.autoPublishPublicWriteup)));
    form->addRow(plainLabel(QStringLiteral("比赛专题地址")), plainLabel(m_values.competitionSpecialUrl));
    form->addRow(plainLabel(QStringLiteral("全局演示模式")), plainLabel(onOff(m_values.globalDemoMode)));
    layout->addLayout(form);
    layout->addStretch(1);

    connect(back, &QPushButton::clicked, this, &SettingsPage::closeRequested);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &SettingsPage::closeRequested);
}

} // namespace zl
