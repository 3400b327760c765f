#pragma once

#include "platform/http_client.h"

#include <QString>

#include <exception>

namespace zl {

// How the question bank names a failed runtime, submission or publication
// call of the platform.

// The "error" member of the answer's body as text (not trimmed) when the body
// is a JSON object holding a non-null "error"; empty otherwise.
QString apiErrorName(const HttpError &error);
// The answer's status, 0 when no answer arrived.
int apiErrorStatus(const HttpError &error);
// The error name, or "server_error(<status>)" when it is empty.
QString apiErrorNameOrStatus(const HttpError &error);

} // namespace zl
