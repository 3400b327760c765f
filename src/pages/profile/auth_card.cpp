/*
 * Shows either the signed-in block or the sign-in form, and passes the user's actions to its owner
 * as signals without signing anyone in itself. setData() picks the visible block and the busy and
 * error state; call it before the card is first shown, since the constructor hides neither block.
 * applyStyle() only recolours, while arrange() lays out the same four form widgets for the current
 * width. resizeEvent() chooses between the stacked and the wide form and calls arrange(); no
 * widget is recreated, so typed text survives a change of layout.
 */
#include "pages/profile/auth_card.h"

#include "widgets/theme/style_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace zl {

namespace {

// Fields use this as their minimum height and buttons as their fixed height, so they line up when
// they share a row.
constexpr int kButtonHeight = 48;
constexpr int kButtonWidth = 120;
// Also counted in the line-break sum in arrange(), so the rows there must use this same gap.
constexpr int kSpacing = 12;

// The placeholder disappears once something is typed; the accessible name keeps the label
// available to screen readers.
QLineEdit *field(const QString &label)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    edit->setMinimumHeight(kButtonHeight);
    // Qt cuts longer text without a word; a pasted password cut short would
    // fail the sign-in with no hint of why.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

// Takes every item out of `layout` (and its sub-layouts) without deleting widgets.
void emptyLayout(QLayout *layout)
{
    // Taking item 0 until none is left avoids indexes that shift. A widget's item can be deleted
    // without touching the widget, which stays a child of its parent and can be added to a new
    // row. A nested row is emptied first and then deleted itself, since the row is its own layout
    // item.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *inner = item->layout())
            emptyLayout(inner);
        delete item;
    }
}

} // namespace

AuthCard::AuthCard(QWidget *parent) : SurfaceFrame(14, parent)
{
    setObjectName(QStringLiteral("profileAuthCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(kSpacing);
    column->addWidget(StyleHelper::title(QStringLiteral("账号鉴权")));

    m_signedIn = new QWidget;
    auto *signedInLayout = new QVBoxLayout(m_signedIn);
    signedInLayout->setContentsMargins(0, 0, 0, 0);
    m_token = StyleHelper::wrappedLabel(QString());
    m_token->setObjectName(QStringLiteral("profileToken"));
    m_token->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_logout = new QPushButton(QStringLiteral("退出登录"));
    m_logout->setObjectName(QStringLiteral("profileLogout"));
    m_logout->setMinimumHeight(40);
    signedInLayout->addWidget(m_token);
    signedInLayout->addWidget(m_logout, 0, Qt::AlignLeft);
    column->addWidget(m_signedIn);

    m_signedOut = new QWidget;
    m_formLayout = new QVBoxLayout(m_signedOut);
    m_formLayout->setContentsMargins(0, 0, 0, 0);
    m_formLayout->setSpacing(kSpacing);
    m_username = field(QStringLiteral("用户名"));
    m_username->setObjectName(QStringLiteral("profileUsername"));
    m_password = field(QStringLiteral("密码"));
    m_password->setObjectName(QStringLiteral("profilePassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_login = new QPushButton(QStringLiteral("登录"));
    m_login->setObjectName(QStringLiteral("profileLogin"));
    // In a dialog, an auto-default button is pressed by Enter from other fields too; with this
    // off, Enter in the user name field does not sign in.
    m_login->setDefault(false);
    m_login->setAutoDefault(false);
    m_register = new QPushButton(QStringLiteral("注册"));
    m_register->setObjectName(QStringLiteral("profileRegister"));
    m_register->setAutoDefault(false);
    for (QPushButton *b : {m_login, m_register})
        b->setFixedHeight(kButtonHeight);
    column->addWidget(m_signedOut);

    m_error = StyleHelper::wrappedLabel(QString());
    m_error->setObjectName(QStringLiteral("profileAuthError"));
    m_error->hide();
    column->addWidget(m_error);

    // textEdited fires for the user's typing but not for setText(), so values written by
    // setInputs() are not sent back to the page as edits.
    connect(m_username, &QLineEdit::textEdited, this, &AuthCard::usernameEdited);
    connect(m_password, &QLineEdit::textEdited, this, &AuthCard::passwordEdited);
    // Enter signs in from the password field only.
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        // Enter does not pass through the login button, so disabling that button while busy would
        // not stop a second request from here.
        if (!m_busy)
            emit loginRequested();
    });
    connect(m_login, &QPushButton::clicked, this, &AuthCard::loginRequested);
    connect(m_register, &QPushButton::clicked, this, &AuthCard::registerRequested);
    connect(m_logout, &QPushButton::clicked, this, &AuthCard::logoutRequested);
    // Both calls come last: the style sheets select by the object names set above, and the fields
    // and buttons have no parent until arrange() puts them into the layout of m_signedOut.
    applyStyle();
    arrange();
}

void AuthCard::applyStyle()
{
    const ColorScheme &scheme = StyleHelper::scheme();
    restyle();
    for (QLineEdit *f : {m_username, m_password}) {
        // Arguments are matched by number, not by position: %4, the text colour, is used before
        // %3, the focus border.
        f->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 10px; padding: 0 12px;"
                                        " background: %2; color: %4; }"
                                        "QLineEdit:focus { border: 1px solid %3; }")
                                 .arg(StyleHelper::css(StyleHelper::border()),
                                      StyleHelper::css(scheme.surfaceContainerLow), StyleHelper::css(scheme.primary),
                                      StyleHelper::css(StyleHelper::text())));
    }
    m_login->setStyleSheet(QStringLiteral("#profileLogin { background: %1; color: %2; border: none;"
                                          " border-radius: 10px; padding: 0 18px; }"
                                          "#profileLogin:disabled { background: %3; }")
                                   .arg(StyleHelper::css(scheme.primary), StyleHelper::css(scheme.onPrimary),
                                        StyleHelper::css(StyleHelper::border())));
    // The outlined buttons: "注册" and "退出登录".
    const QString outlined = QStringLiteral("#%1 { background: transparent; color: %2; border: 1px solid %3;"
                                            " border-radius: 10px; padding: 0 18px; }"
                                            "#%1:disabled { color: %4; }");
    // One template serves both buttons because %1 takes the object name, which keeps each rule to
    // its own button.
    for (QPushButton *b : {m_register, m_logout})
        b->setStyleSheet(outlined.arg(b->objectName(), StyleHelper::css(scheme.primary),
                                      StyleHelper::css(scheme.outline), StyleHelper::css(StyleHelper::muted())));
    StyleHelper::setTextColor(m_error, scheme.error);
}

// Gives 262 for 560 and 382 for 800; from 876 on the result stays at 420.
int AuthCard::fieldWidth(int cardWidth)
{
    return std::clamp((cardWidth - 36) / 2, 220, 420);
}

// 36 is the left and right margin of 18 each that the constructor sets on the column; change them
// together.
int AuthCard::innerWidth() const
{
    return width() - 36;
}

// Exactly one of the two blocks is visible afterwards. The input fields are left alone and stay
// editable while busy; only the buttons are disabled. An error that is set but empty still shows
// its label, whereas no value hides it.
void AuthCard::setData(const Data &data)
{
    m_busy = data.busy;
    m_signedIn->setVisible(data.signedIn);
    m_signedOut->setVisible(!data.signedIn);
    m_token->setText(QStringLiteral("当前 Token: ") + data.maskedToken);
    m_logout->setEnabled(!data.busy);
    m_login->setText(data.busy ? QStringLiteral("登录中...") : QStringLiteral("登录"));
    m_register->setText(data.busy ? QStringLiteral("处理中...") : QStringLiteral("注册"));
    m_login->setEnabled(!data.busy);
    m_register->setEnabled(!data.busy);
    m_error->setText(data.error.value_or(QString()));
    m_error->setVisible(data.error.has_value());
}

void AuthCard::setInputs(const QString &username, const QString &password)
{
    if (m_username->text() != username)
        m_username->setText(username);
    if (m_password->text() != password)
        m_password->setText(password);
}

// Includes the label in front of the token, and is not emptied when the signed-in block is hidden.
QString AuthCard::tokenText() const
{
    return m_token->text();
}

// isHidden() asks whether the label itself was hidden. isVisible() would also be false while the
// card or a parent is not on screen, and the error would seem to be missing.
QString AuthCard::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void AuthCard::resizeEvent(QResizeEvent *event)
{
    // A stacked form that stays stacked needs no new arrangement, because its fields and buttons
    // stretch with the layout.
    QFrame::resizeEvent(event);
    const bool wide = innerWidth() >= kWideFrom;
    // The wide form's field widths and line breaks follow every width.
    if (wide != m_wide || m_wide || !m_arranged) {
        m_wide = wide;
        arrange();
    }
}

// Can be called again at any time: the old rows are dropped and the limits that differ between the
// two forms are set anew.
void AuthCard::arrange()
{
    m_arranged = true;
    emptyLayout(m_formLayout);
    if (m_wide) {
        // The width inside the card's padding is what the form is laid in.
        const int inner = innerWidth();
        const int w = fieldWidth(inner);
        for (QLineEdit *f : {m_username, m_password}) {
            // Not fixed: the card may still be made narrower than the form.
            f->setMinimumWidth(0);
            // The cap makes the stretch factors below work: once both fields reach it, the spare
            // width goes to the sides and the form stays centred.
            f->setMaximumWidth(w);
            f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        for (QPushButton *b : {m_login, m_register}) {
            b->setMinimumWidth(kButtonWidth);
            b->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        // One wrapping row, centred: the fields fill the first line, the
        // buttons follow on it when there is room, else on the next.
        const bool oneLine = 2 * w + 2 * kButtonWidth + 3 * kSpacing <= inner;
        auto *first = new QHBoxLayout;
        first->setSpacing(kSpacing);
        first->addStretch(1);
        // The fields take the room up to their width, the sides what is left.
        first->addWidget(m_username, 1000);
        first->addWidget(m_password, 1000);
        QHBoxLayout *second = first;
        // With 1116 inside the padding, w is 420 and 840 + 240 + 36 = 1116 just fits on one line.
        // At 800, w is 382 and the sum is 1040, so the buttons get a centred row of their own.
        // When it fits, second is still first and the buttons join the fields.
        if (!oneLine) {
            first->addStretch(1);
            m_formLayout->addLayout(first);
            second = new QHBoxLayout;
            second->setSpacing(kSpacing);
            second->addStretch(1);
        }
        second->addWidget(m_login);
        second->addWidget(m_register);
        second->addStretch(1);
        m_formLayout->addLayout(second);
    } else {
        for (QLineEdit *f : {m_username, m_password}) {
            f->setMinimumWidth(0);
            f->setMaximumWidth(QWIDGETSIZE_MAX);
            m_formLayout->addWidget(f);
        }
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(kSpacing);
        for (QPushButton *b : {m_login, m_register}) {
            // Lifts the minimum left by the wide form, and the equal stretch shares the row
            // between both buttons.
            b->setMinimumWidth(0);
            buttons->addWidget(b, 1);
        }
        m_formLayout->addLayout(buttons);
    }
}

} // namespace zl
