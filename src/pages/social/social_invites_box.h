#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QPushButton;

namespace zl {

class SocialListBox;

// The invitations waiting for the user, drawn alike on both social pages: a
// bold title with "刷新", then a box of 150 with one row per invitation and
// its "拒绝" / "接受", both disabled while that answer runs. The rows are
// rebuilt only when what they show changes, so the scroll position survives
// unrelated updates.
class SocialInvitesBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 150;

    struct Row {
        QString id;
        QString title;
        QString subtitle;
        bool operator==(const Row &) const = default;
    };

    // `prefix` names the parts: "<prefix>Invites", "<prefix>RefreshInvites",
    // "<prefix>Reject" and "<prefix>Accept".
    SocialInvitesBox(const QString &title, const QString &emptyText, const QString &prefix, QWidget *parent = nullptr);

    void showLoading();
    void showRows(const QList<Row> &rows, const QSet<QString> &busy);
    SocialListBox *box() const { return m_box; }
    QPushButton *refreshButton() const { return m_refresh; }

signals:
    void refreshRequested();
    void answered(const QString &inviteId, bool accept);

private:
    QString m_prefix;
    SocialListBox *m_box;
    QPushButton *m_refresh = nullptr;
    std::optional<std::pair<QList<Row>, QSet<QString>>> m_drawn;
};

} // namespace zl
