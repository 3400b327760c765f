/*
 * Implements the common chat view: an optional error line, a message list or a loading spinner,
 * the picked attachment and the input row. The page edits and sends through a SocialChatState and
 * redraws when that emits changed. Derived pages supply the title, the hint, whether senders are
 * named, how the state is started and which error is shown. The state is started on the first
 * show, because the derived part does not exist yet while this constructor runs. Rows are rebuilt
 * only when the state's rows version moves; the remaining widgets are updated on every render().
 */
#include "pages/social/social_chat_page.h"

#include "pages/social/social_lazy_list.h"
#include "pages/social/social_views.h"
#include "platform/detached_task.h"
#include "services/social/social_chat_state.h"
#include "services/social/social_message_row.h"
#include "widgets/common/app_icons.h"
#include "widgets/common/app_loading_indicator.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/file_picker.h"
#include "widgets/common/image_fetcher.h"
#include "widgets/common/image_preview.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/style_helper.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zl {

namespace {

// Long enough for any message a person writes; a longer one is cut there.
constexpr int kContentMaxLines = 2000;

// Picks a fill for own and others' messages in the current theme. The color is written into the
// bubble's style sheet when the row is built, so a row already built keeps it.
QColor bubbleColor(bool own)
{
    if (StyleHelper::isDark())
        return own ? QColor(0x23, 0x40, 0x6B) : QColor(0x2C, 0x2F, 0x36);
    return own ? QColor(0xDC, 0xEB, 0xFF) : QColor(0xEF, 0xF1, 0xF4);
}

} // namespace

// The avatar: a circle of 30 with the letter in bold white, blue for own
// messages and grey for the others'.
QWidget *avatarBubble(const QString &letter, bool own)
{
    auto *label = new QLabel(letter);
    label->setObjectName(QStringLiteral("socialAvatar"));
    // Message data ends up here, so a letter such as "<" must be shown as it is and never be read
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(30, 30);
    // The radius is half of the fixed size of 30, which makes the square a circle; if one changes,
    // the other must follow. The name selector keeps the rule off other widgets.
    label->setStyleSheet(QStringLiteral("#socialAvatar { border-radius: 15px; background: %1; color: white; font-weight: bold; }")
                                 .arg(own ? QStringLiteral("#2F6FEB") : QStringLiteral("#8A9099")));
    return label;
}

SocialChatPage::SocialChatPage(SocialChatState *state, const QString &title, const QString &hint, bool showSender,
                               QWidget *parent)
    : RoutePage(parent)
    , m_state(state)
    , m_showSender(showSender)
    , m_images(new ImageFetcher(this))
    , m_snackBar(new SnackBar(this))
{
    setObjectName(QStringLiteral("socialChatPage"));
    socialviews::closeOnSignInChange(this);
    setAutoFillBackground(true);
    // The page owns the state from here on. Derived classes keep a second, typed pointer to the
    // same object and must not delete it.
    state->setParent(this);
    // The picker callback is stored in the state, so it holds a QPointer: should it run after the
    // page is gone, it passes null instead of a dangling pointer.
    const QPointer<SocialChatPage> self(this);
    state->setNotice(socialviews::noticeOn(m_snackBar));
    state->setLauncher([](const QUrl &url) { QDesktopServices::openUrl(url); });
    state->setPicker([self] { return FilePicker::pickOne(self); });

    QVBoxLayout *column = socialviews::pageColumn(this, title, QStringLiteral("socialChatBack"), kMaxWidth, 8);

    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("socialChatError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    StyleHelper::setTextColor(m_error, StyleHelper::red());
    StyleHelper::scaleFont(m_error, 0.9);
    m_error->hide();
    column->addWidget(m_error);

    m_listStack = new QStackedLayout;
    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new AppLoadingIndicator, 0, Qt::AlignCenter);
    m_list = new SocialLazyList(false);
    m_list->setObjectName(QStringLiteral("socialMessageList"));
    // The order of these two calls fixes the indexes that render() uses: 0 for the spinner, 1 for
    // the list.
    m_listStack->addWidget(spinnerBox);
    m_listStack->addWidget(m_list);
    column->addLayout(m_listStack, 1);

    m_pickedLine = new QWidget;
    m_pickedLine->setObjectName(QStringLiteral("socialPickedLine"));
    auto *picked = new QHBoxLayout(m_pickedLine);
    picked->setContentsMargins(0, 0, 0, 0);
    auto *clip = new QLabel;
    clip->setPixmap(AppIcons::icon(AppIcons::Kind::article, StyleHelper::muted(), 18).pixmap(18, 18));
    picked->addWidget(clip);
    m_pickedName = new QLabel;
    m_pickedName->setObjectName(QStringLiteral("socialPickedName"));
    m_pickedName->setTextFormat(Qt::PlainText);
    // Ignoring the label's own width hint keeps a long file name from widening the page; render()
    // shortens the text to the width the label has.
    m_pickedName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    picked->addWidget(m_pickedName, 1);
    auto *drop = new QToolButton;
    drop->setObjectName(QStringLiteral("socialPickedClear"));
    drop->setIcon(AppIcons::icon(AppIcons::Kind::close, StyleHelper::muted(), 14));
    drop->setAutoRaise(true);
    picked->addWidget(drop);
    m_pickedLine->hide();
    column->addWidget(m_pickedLine);

    auto *inputLine = new QHBoxLayout;
    inputLine->setSpacing(8);
    m_attach = new QToolButton;
    m_attach->setObjectName(QStringLiteral("socialAttach"));
    m_attach->setIcon(AppIcons::icon(AppIcons::Kind::article, StyleHelper::text(), 20));
    m_attach->setToolTip(QStringLiteral("附件"));
    inputLine->addWidget(m_attach, 0, Qt::AlignBottom);
    m_field = new QPlainTextEdit;
    m_field->setObjectName(QStringLiteral("socialMessageField"));
    m_field->setPlaceholderText(hint);
    // Tab leaves the field, so the attach and send buttons can be reached from the keyboard; no
    // tab character can be typed.
    m_field->setTabChangesFocus(true);
    // The height of one text line, kept for the handler below. The extra 14 leaves room around the
    // text and must be the same in both places.
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setFixedHeight(line + 14);
    inputLine->addWidget(m_field, 1);
    m_send = new QPushButton(QStringLiteral("发送"));
    m_send->setObjectName(QStringLiteral("socialSend"));
    m_send->setDefault(false);
    m_send->setAutoDefault(false);
    inputLine->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(inputLine);

    connect(m_field, &QPlainTextEdit::textChanged, this, [this, line] {
        m_state->setInput(m_field->toPlainText());
        // One to four lines; Enter starts a new line, only the button sends.
        const int lines = qBound(1, int(m_field->document()->size().height()), 4);
        m_field->setFixedHeight(lines * line + 14);
    });
    connect(m_send, &QPushButton::clicked, this, [this] { m_state->sendNow(); });
    connect(m_attach, &QToolButton::clicked, this,
            [this] { runDetached(m_state->_pickAttachment(), QStringLiteral("SocialChat.pick")); });
    connect(drop, &QToolButton::clicked, this, [this] { m_state->clearPicked(); });
    connect(state, &SocialChatState::changed, this, &SocialChatPage::render);
    // Emptying the field fires textChanged, which sends the empty text back to the state and
    // shrinks the field to one line.
    connect(state, &SocialChatState::inputCleared, this, [this] { m_field->clear(); });
}

void SocialChatPage::showEvent(QShowEvent *event)
{
    RoutePage::showEvent(event);
    if (std::exchange(m_started, true))
        return;
    render();
    // A virtual call that must wait until construction is over: in the constructor it would not
    // reach the derived class, whose state pointer is not set yet.
    startState();
}

void SocialChatPage::render()
{
    // Also supplied by the derived class; having no value differs from an empty text, which would
    // still show the line.
    const std::optional<QString> error = errorText();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    m_listStack->setCurrentIndex(m_state->loading() ? 0 : 1);
    if (m_state->rowsVersion() != m_drawnVersion) {
        // Only a changed answer rebuilds the rows: an unchanged one keeps the
        // scroll position and the previews.
        m_drawnVersion = m_state->rowsVersion();
        const QList<SocialMessageRow> rows = m_state->rows();
        // The list gets a count and a builder instead of finished widgets. The builder owns a copy
        // of the rows, so index i keeps its meaning when the state moves on to a newer version.
        m_list->reset(int(rows.size()), [this, rows](int i) { return buildRow(rows.at(i)); });
    }
    const auto &picked = m_state->picked();
    m_pickedLine->setVisible(picked.has_value());
    // The name is cut in the middle so that its start and its extension stay visible. The width
    // comes from the last layout pass, and the floor of 80 keeps a few characters when that is
    // very small.
    if (picked)
        m_pickedName->setText(m_pickedName->fontMetrics().elidedText(picked->name, Qt::ElideMiddle,
                                                                    qMax(80, m_pickedName->width())));
    const bool sending = m_state->sending();
    // Attaching and sending are locked together while a message is on its way; the text field
    // stays editable.
    m_attach->setEnabled(!sending);
    m_send->setEnabled(!sending);
    m_send->setText(sending ? QStringLiteral("发送中...") : QStringLiteral("发送"));
}

// Turns one message into a full-width line with an avatar and a bubble. Inside the bubble the
// sender, the text and the attachment are each optional. The caller gets a widget without a parent
// and has to place it.
QWidget *SocialChatPage::buildRow(const SocialMessageRow &row)
{
    auto *bubble = new QFrame;
    bubble->setObjectName(QStringLiteral("socialBubble"));
    bubble->setMaximumWidth(kBubbleMaxWidth);
    bubble->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    bubble->setStyleSheet(QStringLiteral("#socialBubble { border-radius: 10px; background: %1; }")
                                  .arg(StyleHelper::css(bubbleColor(row.own))));
    auto *content = new QVBoxLayout(bubble);
    content->setContentsMargins(12, 8, 12, 8);
    // Gaps are added by hand because the parts are optional: 2 px below the sender, and 8 px
    // before an attachment only if text precedes it, so a bubble with just a file has no blank
    // strip.
    content->setSpacing(0);
    if (m_showSender) {
        auto *sender = new ElidedLabel(row.sender);
        sender->setObjectName(QStringLiteral("socialSender"));
        StyleHelper::setMuted(sender);
        StyleHelper::scaleFont(sender, 0.85);
        content->addWidget(sender);
        content->addSpacing(2);
    }
    if (row.showContent) {
        auto *text = new ElidedLabel(row.content, kContentMaxLines);
        text->setObjectName(QStringLiteral("socialContent"));
        content->addWidget(text);
    }
    if (row.hasAttachment()) {
        if (row.showContent)
            content->addSpacing(8);
        if (row.preview) {
            auto *preview = new ImagePreview(kPreviewHeight, QStringLiteral("socialPreview"));
            preview->setMinimumWidth(200);
            content->addWidget(preview);
            // All previews of the page load through the same fetcher, which is the page's child.
            preview->load(m_images, row.attachmentUrl);
        }
        auto *open = new QPushButton(PlainText::buttonText(
                QFontMetrics(font()).elidedText(row.attachmentLabel, Qt::ElideMiddle, kBubbleMaxWidth - 80)));
        open->setObjectName(QStringLiteral("socialAttachmentButton"));
        open->setIcon(AppIcons::icon(AppIcons::Kind::article, StyleHelper::text(), 16));
        open->setFlat(true);
        PlainText::setToolTip(open, row.attachmentLabel.left(300));
        open->setCursor(Qt::PointingHandCursor);
        // The row is only borrowed for this call, so the click handler needs its own copy of the
        // address.
        const QString url = row.attachmentUrl;
        connect(open, &QPushButton::clicked, this, [this, url] { m_state->_openAttachment(url); });
        content->addWidget(open, 0, Qt::AlignLeft);
    }

    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QWidget *avatar = avatarBubble(row.avatarLetter, row.own);
    // The stretch takes the spare width and pushes own messages to the right, with the avatar
    // outermost, and others' to the left. Bottom alignment keeps the avatar level with the lower
    // edge of a tall bubble.
    if (row.own) {
        layout->addStretch(1);
        layout->addWidget(bubble, 0, Qt::AlignBottom);
        layout->addWidget(avatar, 0, Qt::AlignBottom);
    } else {
        layout->addWidget(avatar, 0, Qt::AlignBottom);
        layout->addWidget(bubble, 0, Qt::AlignBottom);
        layout->addStretch(1);
    }
    return line;
}

} // namespace zl
