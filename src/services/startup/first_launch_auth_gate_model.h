#pragma once

#include "services/core/auth_state.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zl {

class TwoHostAuthClient;

// The first-launch gate without its widgets: the three fields, the mode, the
// validation and request messages, the busy and closing states and the
// hand-over to the start-up root. It owns the gate's HTTP client for its
// whole life; destroying it aborts a request in flight, and a result that
// arrives afterwards changes nothing.
class FirstLaunchAuthGateModel : public QObject {
    Q_OBJECT
public:
    enum class Mode { Login, Register };

    // How long the gate fades out before it hands over.
    static constexpr int kCloseFadeMs = 260;
    static constexpr int kSnackMs = 4000;

    using AuthSuccessHandler = std::function<QCoro::Task<>(AuthState auth)>;
    using DismissHandler = std::function<QCoro::Task<>()>;

    explicit FirstLaunchAuthGateModel(std::optional<QString> initialNotice = std::nullopt,
                                      QObject *parent = nullptr);
    // Clears the password fields and closes the client.
    ~FirstLaunchAuthGateModel() override;

    void setOnAuthSuccess(AuthSuccessHandler handler) { m_onAuthSuccess = std::move(handler); }
    void setOnDismissed(DismissHandler handler) { m_onDismissed = std::move(handler); }

    const QString &username() const { return m_username; }
    const QString &password() const { return m_password; }
    const QString &confirmPassword() const { return m_confirmPassword; }
    // Typing in any field clears the message.
    void setUsername(const QString &text);
    void setPassword(const QString &text);
    void setConfirmPassword(const QString &text);

    Mode mode() const { return m_mode; }
    bool busy() const { return m_busy; }
    bool closing() const { return m_closing; }
    // None or a text that is not blank.
    std::optional<QString> message() const { return m_message; }
    bool obscurePassword() const { return m_obscurePassword; }
    bool obscureConfirmPassword() const { return m_obscureConfirmPassword; }
    void toggleObscurePassword();
    void toggleObscureConfirmPassword();

    // The mode link; ignored while busy or closing.
    void toggleMode();

    // The main button and Enter in the last field; ignored while busy.
    void submit();
    QCoro::Task<> submitAuth();
    // "稍后再说"; ignored while busy or closing.
    void dismiss();

    // Empties the two password fields (the gate is going away).
    void clearSecrets();

    // What the card shows for the current state.
    QString title() const;
    QString subtitle() const;
    QString mainButtonText() const;
    QString modeLinkText() const;
    static QString modeName(Mode mode);

    // The message of a failed submission.
    static QString failureMessage(const std::exception_ptr &error);

signals:
    void changed();
    // The fade-out began; from now on the gate takes no input.
    void closingStarted();
    void snackBarRequested(const QString &text, int durationMs);
    void focusCleared();

private:
    QCoro::Task<> closeWithFade(std::function<QCoro::Task<>()> then);
    void setMessage(std::optional<QString> message);
    void fieldEdited();

    std::unique_ptr<TwoHostAuthClient> m_client;
    AuthSuccessHandler m_onAuthSuccess;
    DismissHandler m_onDismissed;
    QString m_username;
    QString m_password;
    QString m_confirmPassword;
    Mode m_mode = Mode::Register;
    bool m_busy = false;
    bool m_closing = false;
    bool m_obscurePassword = true;
    bool m_obscureConfirmPassword = true;
    std::optional<QString> m_message;
};

} // namespace zl
