#pragma once

#include "services/chat/chat_message.h"

#include <QList>
#include <QtGlobal>
#include <QString>
#include <QStringView>

#include <utility>

namespace zl {

// What a message bubble shows of a message: the reply without its machine
// made sections and quoted thinking, the thinking, the tool badges and which
// runs are listed. Widget-free so the cuts are tested headless.
class MessageBubbleText {
public:
    static constexpr int kCollapsedRuns = 4;
    static constexpr int kInlineToggleChars = 120;

    struct Shown {
        QString text;
        QString thinking;
    };
    struct Badge {
        QString text;
        quint32 color;   // 0xRRGGBB
    };

    static Shown forMessage(const ChatMessage &message);
    static QString _stripToolsTail(const QString &text);
    // (shown text, thinking text)
    static std::pair<QString, QString> _stripInlineThinking(const QString &text);
    static bool _shouldShowInlineToggle(QStringView text);
    static Badge badge(const LiveToolRun &run);
    // Positions in the message's list of the runs listed, newest first.
    static QList<qsizetype> listedRuns(qsizetype count, bool showAll);
    // The body of a tile: the output, else the log; trimmed. A view into
    // `run`: a log of thousands of lines is not copied to be shown in three.
    static QStringView tileBody(const LiveToolRun &run);
};

} // namespace zl
