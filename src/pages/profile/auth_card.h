#pragma once

#include "widgets/common/surface_frame.h"

#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zl {

// The sign-in card: the masked token and "退出登录" when signed in, else the
// user name and password fields with "登录" and "注册". From 560 px on the
// fields and buttons share wrapping, centred rows; below, they stack. Enter
// in the password field signs in. The inputs are the page's; the card only
// forwards them.
class AuthCard : public SurfaceFrame {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 560;

    struct Data {
        bool signedIn = false;
        QString maskedToken;
        bool busy = false;
        std::optional<QString> error;
    };

    explicit AuthCard(QWidget *parent = nullptr);

    void setData(const Data &data);
    // Sets a field only when its text differs, so typing keeps the cursor.
    void setInputs(const QString &username, const QString &password);
    // Takes the theme's colours again (after a theme change).
    void applyStyle();

    bool wideForm() const { return m_wide; }
    QLineEdit *usernameField() const { return m_username; }
    QLineEdit *passwordField() const { return m_password; }
    QPushButton *loginButton() const { return m_login; }
    QPushButton *registerButton() const { return m_register; }
    QPushButton *logoutButton() const { return m_logout; }
    QString tokenText() const;
    QString errorText() const;

    // The width of each field in the wide form: (width - 36) / 2 within
    // 220..420, of the width inside the card's padding.
    static int fieldWidth(int cardWidth);
    int innerWidth() const;

signals:
    void usernameEdited(const QString &text);
    void passwordEdited(const QString &text);
    void loginRequested();
    void registerRequested();
    void logoutRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    bool m_wide = false;
    bool m_arranged = false;
    bool m_busy = false;
    QWidget *m_signedIn = nullptr;
    QWidget *m_signedOut = nullptr;
    QVBoxLayout *m_formLayout = nullptr;
    QLabel *m_token = nullptr;
    QPushButton *m_logout = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_login = nullptr;
    QPushButton *m_register = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace zl
