#pragma once

namespace zl {

// Connects the pages that open other pages (the question sheet's "开始训练"
// opening the solving workspace) to the shell's route stack. Safe to call more
// than once.
void installPageRoutes();

} // namespace zl
