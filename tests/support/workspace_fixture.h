#pragma once

#include "fake_platform.h"
#include "scoped_data_dir.h"

#include "services/core/manual_time_source.h"
#include "services/workspace/question_solving_workspace_state.h"

#include <QStringList>

#include <memory>

namespace zl::test {

// A solving workspace on manual time with a session opened at the stand-in
// platform (or as the test scripts it), a terminal link that stays silent,
// and the notices it showed.
class WorkspaceFixture {
public:
    static const QString kToken;
    static const QString kOpenPath;
    static const QString kExecPath;
    static const QString kChatPath;

    // Resets the stand-in, signs in and quiets the availability stream.
    WorkspaceFixture();
    ~WorkspaceFixture();

    // Builds and mounts the state and waits for its session open to end.
    QuestionSolvingWorkspaceState &open(const QString &questionId = QStringLiteral("web-01"),
                                        const QString &flagFormat = QStringLiteral("flag{...}"));

    QuestionSolvingWorkspaceState &state() { return *m_state; }
    std::shared_ptr<QuestionSolvingWorkspaceState> shared() { return m_state; }
    ManualTimeSource &timers() { return m_timers; }
    const QStringList &notices() const { return m_notices; }
    // The terminal's lines written since open(), scrollback included.
    QStringList terminalLines() const;
    // Requests to a path of the API host, oldest first.
    static QList<RecordedRequest> requestsTo(const QString &path);
    static int countRequests(const QString &path) { return int(requestsTo(path).size()); }

private:
    ScopedDataDir m_data;
    ManualTimeSource m_timers;
    std::shared_ptr<QuestionSolvingWorkspaceState> m_state;
    QStringList m_notices;
    int m_firstLine = 0;
};

} // namespace zl::test
