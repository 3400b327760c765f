/*
 * Runs the first-launch gate from typed fields to hand-over. Edits and mode switches change plain
 * state and emit changed(); a submission checks the fields, sends one request, saves the sign-in
 * and then fades out before it calls the success handler. Dismissing takes the same fade with the
 * other handler. The busy and closing flags keep these paths apart, and each coroutine holds a
 * QPointer to the model, because the model may be destroyed while it waits.
 */
#include "services/startup/first_launch_auth_gate_model.h"

#include "api/auth/auth_answer_rules.h"
#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/core/auth_store.h"
#include "services/core/two_host_auth_client.h"

#include <QCoroTimer>
#include <QPointer>

#include <chrono>

namespace zl {

FirstLaunchAuthGateModel::FirstLaunchAuthGateModel(std::optional<QString> initialNotice, QObject *parent)
    : QObject(parent)
    , m_client(std::make_unique<TwoHostAuthClient>())
{
    if (initialNotice && !isBlank(*initialNotice))
        m_message = trimText(*initialNotice);
}

FirstLaunchAuthGateModel::~FirstLaunchAuthGateModel()
{
    clearSecrets();
    // Aborts a request in flight; its coroutine finds this object gone.
    m_client->close();
}

// A blank text becomes none, which keeps the rule that a message is either absent or visible.
void FirstLaunchAuthGateModel::setMessage(std::optional<QString> message)
{
    if (message && isBlank(*message))
        message.reset();
    m_message = std::move(message);
    emit changed();
}

// Emits changed() once per edit, whether or not there was a message to drop.
void FirstLaunchAuthGateModel::fieldEdited()
{
    if (m_message) {
        m_message.reset();
    }
    emit changed();
}

void FirstLaunchAuthGateModel::setUsername(const QString &text)
{
    // An unchanged text returns early, so a widget that writes back the value it was just given
    // neither clears the message nor causes another changed().
    if (text == m_username)
        return;
    m_username = text;
    fieldEdited();
}

void FirstLaunchAuthGateModel::setPassword(const QString &text)
{
    if (text == m_password)
        return;
    m_password = text;
    fieldEdited();
}

void FirstLaunchAuthGateModel::setConfirmPassword(const QString &text)
{
    if (text == m_confirmPassword)
        return;
    m_confirmPassword = text;
    fieldEdited();
}

void FirstLaunchAuthGateModel::toggleObscurePassword()
{
    m_obscurePassword = !m_obscurePassword;
    emit changed();
}

void FirstLaunchAuthGateModel::toggleObscureConfirmPassword()
{
    m_obscureConfirmPassword = !m_obscureConfirmPassword;
    emit changed();
}

void FirstLaunchAuthGateModel::toggleMode()
{
    if (m_busy || m_closing)
        return;
    m_mode = m_mode == Mode::Register ? Mode::Login : Mode::Register;
    // The typed fields stay, so a user who switches modes need not enter them again.
    m_message.reset();
    emit changed();
}

void FirstLaunchAuthGateModel::clearSecrets()
{
    // clear() only lets go of the buffer and does not overwrite it, hence the fill first. No
    // changed() is emitted.
    m_password.fill(QChar(0));
    m_password.clear();
    m_confirmPassword.fill(QChar(0));
    m_confirmPassword.clear();
}

QString FirstLaunchAuthGateModel::modeName(Mode mode)
{
    return mode == Mode::Register ? QStringLiteral("register") : QStringLiteral("login");
}

QString FirstLaunchAuthGateModel::title() const
{
    return m_mode == Mode::Register ? QStringLiteral("首次启动 · 创建账号") : QStringLiteral("欢迎回来 · 登录账号");
}

QString FirstLaunchAuthGateModel::subtitle() const
{
    return m_mode == Mode::Register ? QStringLiteral("完成注册后可直接进入 AI/题库协作")
                                    : QStringLiteral("登录后同步你的会话与学习进度");
}

QString FirstLaunchAuthGateModel::mainButtonText() const
{
    if (m_busy)
        return QStringLiteral("处理中...");
    return m_mode == Mode::Register ? QStringLiteral("注册并进入") : QStringLiteral("登录并进入");
}

QString FirstLaunchAuthGateModel::modeLinkText() const
{
    return m_mode == Mode::Register ? QStringLiteral("已有账号？登录") : QStringLiteral("没有账号？注册");
}

QString FirstLaunchAuthGateModel::failureMessage(const std::exception_ptr &error)
{
    return authFailureMessage(error);
}

void FirstLaunchAuthGateModel::submit()
{
    if (m_busy || m_closing)
        return;
    // The coroutine runs up to its first suspension before runDetached() is called, so busy is
    // already set when a valid submission returns here and a second press is ignored.
    runDetached(submitAuth(), QStringLiteral("FirstLaunchAuthGate.submit"));
}

QCoro::Task<> FirstLaunchAuthGateModel::submitAuth()
{
    // Checked again because this task is public and can be started without submit().
    if (m_busy || m_closing)
        co_return;
    const QString username = trimText(m_username);
    // The password is sent exactly as typed.
    const QString password = m_password;
    // Spaces around the username do not count, but a password made only of spaces passes as typed.
    if (username.isEmpty() || password.isEmpty()) {
        setMessage(QStringLiteral("请输入用户名和密码"));
        co_return;
    }
    if (m_mode == Mode::Register && m_confirmPassword != password) {
        setMessage(QStringLiteral("两次密码不一致"));
        co_return;
    }

    // After the first co_await only locals are used until self has been checked.
    QPointer<FirstLaunchAuthGateModel> self(this);
    const Mode mode = m_mode;
    m_busy = true;
    m_message.reset();
    emit changed();

    std::optional<AuthState> signedIn;
    bool registeredWithoutToken = false;
    std::exception_ptr failure;
    try {
        if (mode == Mode::Register) {
            QCoro::Task<Json> registering = m_client->_register(password, username);
            const Json answer = co_await std::move(registering);
            if (const auto token = signInToken(answer))
                signedIn = AuthState{*token, username};
            // A registration may succeed without a token; then there is no one to sign in yet.
            registeredWithoutToken = !signedIn;
        } else {
            QCoro::Task<AuthState> signingIn = m_client->_login(password, username);
            signedIn = co_await std::move(signingIn);
        }
        // The gate keeps what it got; the client stores nothing.
        if (signedIn)
            co_await AuthStore().save(*signedIn);
    } catch (...) {
        failure = std::current_exception();
    }
    // Gone meanwhile: nothing to show.
    if (!self)
        co_return;

    // Failure is tested first: signedIn is already filled when saving it was what threw.
    if (failure) {
        m_message = failureMessage(failure);
    } else if (registeredWithoutToken) {
        // The username and password are kept, so the next press of the main button signs in with
        // them.
        m_mode = Mode::Login;
        emit snackBarRequested(QStringLiteral("注册成功，请登录"), kSnackMs);
    } else if (signedIn) {
        // Busy stays on while the gate fades, so nothing can be pressed.
        AuthSuccessHandler handler = m_onAuthSuccess;
        // The lambda captures copies and no this, because the handler may lead to the destruction
        // of the gate while it still runs.
        const AuthState auth = *signedIn;
        // Named, not a temporary of the co_await expression: GCC 12
        // destroys such a closure twice.
        std::function<QCoro::Task<>()> handOver = [handler, auth]() -> QCoro::Task<> {
            if (handler)
                co_await handler(auth);
        };
        co_await closeWithFade(handOver);
        if (!self)
            co_return;
    }
    m_busy = false;
    emit changed();
}

void FirstLaunchAuthGateModel::dismiss()
{
    if (m_busy || m_closing)
        return;
    DismissHandler handler = m_onDismissed;
    runDetached(closeWithFade([handler]() -> QCoro::Task<> {
                    if (handler)
                        co_await handler();
                }),
                QStringLiteral("FirstLaunchAuthGate.dismiss"));
}

// Fades, then runs the given hand-over. Taking it by value keeps the closure in this frame, which
// matters because a coroutine lambda reads its captures from the closure until it ends. If the
// model is destroyed during the fade, the hand-over is not called.
QCoro::Task<> FirstLaunchAuthGateModel::closeWithFade(std::function<QCoro::Task<>()> then)
{
    if (m_closing)
        co_return;
    QPointer<FirstLaunchAuthGateModel> self(this);
    emit focusCleared();
    // Never reset in this class: a model closes once, and submit(), dismiss() and toggleMode()
    // stay without effect even after busy is cleared.
    m_closing = true;
    emit closingStarted();
    emit changed();
    co_await QCoro::sleepFor(std::chrono::milliseconds(kCloseFadeMs));
    if (!self)
        co_return;
    if (then)
        co_await then();
}

} // namespace zl
