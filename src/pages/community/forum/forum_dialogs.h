#pragma once

#include "services/community/forum_rules.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace zl {

class ForumModerationState;

// The forum's two modal dialogs. Both open without a nested event loop.
namespace forumdialogs {

// "发布论坛帖子": the draft after "发布", none after "取消" or a click outside.
// The dialog itself checks nothing; `notice` shows a refused pick.
QCoro::Task<std::optional<forum::ThreadDraft>> createThread(QWidget *host,
                                                            std::function<void(const QString &)> notice);

// "论坛审核": closes on "关闭" or when a decision succeeded.
QCoro::Task<> moderation(QWidget *host, ForumModerationState *state);

} // namespace forumdialogs
} // namespace zl
