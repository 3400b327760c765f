#pragma once

#include "services/core/auth_state.h"
#include "services/core/history_entry.h"
#include "services/profile/profile_account_data.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;

namespace zl {

class ProfilePageState;

// The profile tab: who is signed in, the daily check-in and a menu whose
// entries lead to the settings, the history and the saved articles. The
// shell builds it anew each time the tab is shown.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::optional<AuthState> initialAuth{};
        std::optional<ProfileAccountData> initialProfile{};
        std::function<void()> onOpenSettings{};
        std::function<void(const HistoryEntry &entry)> onOpenHistoryEntry{};
        std::function<void(const QString &articleId)> onOpenFavoriteArticle{};
    };

    explicit ProfilePage(Fields fields, QWidget *parent = nullptr);

    const Fields &fields() const { return m_fields; }
    // The shell built the page again; the sign-in shown stays the page's own.
    void setFields(Fields fields);

    const AuthState &auth() const;
    const std::optional<ProfileAccountData> &profile() const;
    ProfilePageState *state() const { return m_state; }

    // The lists behind the history and favourites entries; each opening reads
    // its store again.
    void openHistory();
    void openFavorites();
    bool sheetOpen() const;
    QListWidget *sheetList() const { return m_sheetList; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void showIdentity();
    void showSheet();
    void onSheetRowActivated(int row);

    Fields m_fields;
    ProfilePageState *m_state = nullptr;
    quint64 m_drawnSheetGeneration = 0;

    QLabel *m_name = nullptr;
    QLabel *m_account = nullptr;
    QLabel *m_checkIn = nullptr;
    QWidget *m_sheet = nullptr;
    QLabel *m_sheetTitle = nullptr;
    QLabel *m_sheetEmpty = nullptr;
    QListWidget *m_sheetList = nullptr;
};

} // namespace zl
