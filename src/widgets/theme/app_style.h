#pragma once

#include <QProxyStyle>

namespace zl {

// The application's widget style: Fusion, with scroll bars that lie over the
// content and show only while it scrolls (never permanently).
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

} // namespace zl
