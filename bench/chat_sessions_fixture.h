/*
 * Builds chat sessions in memory from two counts, with every text derived from the loop indices
 * alone, so equal arguments give equal data on each run.
 */
#pragma once

// Chat sessions as a long-used cache holds them: Chinese and ASCII, replies
// with tools sections and tool runs. For the benchmarks only.

#include "services/chat/chat_session.h"

#include <QList>
#include <QString>

namespace zl::bench {

// A count of zero or less skips its loop: no sessions gives an empty list, no messages gives
// sessions with titles but no conversation.
inline QList<ChatSession> makeSessions(int sessions, int messages)
{
    QList<ChatSession> out;
    for (int s = 0; s < sessions; ++s) {
        ChatSession session;
        // The index keeps ids distinct within one list: session 3 becomes s-3-a1b2c3d4.
        session.id = QStringLiteral("s-%1-%2").arg(s).arg(QStringLiteral("a1b2c3d4"));
        session.title = QStringLiteral("端口扫描与服务识别 %1").arg(s);
        session.providerId = QStringLiteral("zelto-ai");
        session.model = QStringLiteral("zelto-chat-1");
        session.hydrated = true;
        for (int m = 0; m < messages; ++m) {
            // Even indices are user turns and odd ones replies, so an odd count ends on an
            // unanswered question.
            if (m % 2 == 0) {
                session.messages.push_back(ChatMessage{
                        Role::user, QStringLiteral("第 %1 步：请帮我扫描 10.0.0.%2 的开放端口, then check HTTP headers.")
                                            .arg(m).arg(m % 250), {}, {}});
                continue;
            }
            // The single arg() fills both %1 marks. The modulo keeps the last octet within 0 to
            // 249: message 251 names 10.0.0.1.
            ChatMessage reply{Role::assistant,
                              QStringLiteral("好的，我先做一次全端口扫描，再对开放端口做服务识别。The web server "
                                             "answers on port 80; next we look at the login form.\n\n"
                                             "---\n[tools]\n- nmap -sV 10.0.0.%1\n- nmap -sV 10.0.0.%1 -> 22/tcp open "
                                             "ssh -> OpenSSH 8.9\n\n---\n[provider]\nzelto-ai")
                                      .arg(m % 250),
                              {},
                              {}};
            // Uses the same m % 250 as the reply text, so the structured run and the tools section
            // name the same command.
            reply.toolRuns.push_back(LiveToolRun{QStringLiteral("nmap -sV 10.0.0.%1").arg(m % 250), QStringLiteral("done"),
                                                 QStringLiteral("22/tcp open ssh -> OpenSSH 8.9"),
                                                 QStringLiteral("Starting Nmap 7.93 ... 1 host up"), true});
            session.messages.push_back(std::move(reply));
        }
        out.push_back(std::move(session));
    }
    return out;
}

} // namespace zl::bench
