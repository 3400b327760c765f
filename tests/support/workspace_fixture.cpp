#include "workspace_fixture.h"

#include "fake_platform.h"
#include "test_support.h"
#include "wait_for.h"

#include "services/core/auth_store.h"

#include <QTest>

#include <stdexcept>

namespace zl::test {

namespace {

class SilentChannel : public PtyLinkChannel {
public:
    void sendText(const QString &) override {}
    void closeSending() override { deleteLater(); }
};

} // namespace

const QString WorkspaceFixture::kToken = QStringLiteral("tok-workspace-tools");
const QString WorkspaceFixture::kOpenPath = QStringLiteral("/api/question-runtime/private/session/open");
const QString WorkspaceFixture::kExecPath = QStringLiteral("/api/question-runtime/session/exec");
const QString WorkspaceFixture::kChatPath = QStringLiteral("/api/question-runtime/workspace/chat/stream");

WorkspaceFixture::WorkspaceFixture()
{
    FakePlatform &platform = FakePlatform::instance();
    platform.reset();
    QuestionSolvingWorkspaceState::resetWorkspaceAiSnapshotsForTesting();
    zl::test::waitFor(AuthStore().save(AuthState{kToken, QStringLiteral("alice")}));
    platform.script("api", "GET", "/api/question-runtime/stream",
                    Json{{"chunks", Json::array({": quiet\n\n"})}, {"fallback", true}});
    platform.setState(Json{{"runtime_chat_delay_ms", 0}});
}

WorkspaceFixture::~WorkspaceFixture()
{
    if (m_state)
        m_state->dispose();
    // A late beat keeps the state alive and still reads the clock of these
    // timers, so the requests end while they are here (a run a case left
    // stalled is dropped unread when it ends); late answers also land before
    // the next case resets the stand-in.
    waitForRequestsToEnd(3000);
    QTest::qWait(50);
}

QuestionSolvingWorkspaceState &WorkspaceFixture::open(const QString &questionId, const QString &flagFormat)
{
    ZeltoQuestion question;
    question.id = questionId;
    question.flagFormat = flagFormat;
    ZeltoQuestionRuntimeItem item;
    item.questionId = questionId;
    item.resourceKind = QStringLiteral("container");
    item.resourceId = QStringLiteral("rt-") + questionId;
    QuestionSolvingWorkspaceState::Options options;
    options.timers = &m_timers;
    options.ptyChannelFactory = [](const QNetworkRequest &) -> PtyLinkChannel * { return new SilentChannel; };
    m_state = QuestionSolvingWorkspaceState::create(question, item, options);
    QObject::connect(m_state.get(), &QuestionSolvingWorkspaceState::notice, m_state.get(),
                     [this](const QString &text) { m_notices.push_back(text); });
    m_state->initState();
    // The availability subscription reads the sign-in; the stream needs it.
    if (!QTest::qWaitFor([this] { return !m_state->_sessionOpening && m_state->_authToken.has_value(); }, 20000))
        throw std::runtime_error("the workspace did not open its session");
    const TerminalModel &model = *m_state->terminal();
    m_firstLine = model.screen().historySize() + model.cursor().row;
    return *m_state;
}

QStringList WorkspaceFixture::terminalLines() const
{
    const TerminalModel &model = *m_state->terminal();
    const int first = m_firstLine - model.screen().historySize();
    if (first >= model.cursor().row)
        return {};
    // Wrapped rows join into their line.
    QString text = model.text(first, 0, model.cursor().row, 0);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

QList<RecordedRequest> WorkspaceFixture::requestsTo(const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : FakePlatform::instance().requests())
        if (r.path == path)
            out.push_back(r);
    return out;
}

} // namespace zl::test
