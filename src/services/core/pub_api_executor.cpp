#include "services/core/pub_api_executor.h"

#include "platform/errors.h"
#include "platform/http_client.h"

namespace zl::detail {

bool mayRunOnPackedData(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    if (isHttpError(failure))
        return httpStatusOf(failure) != 404;
    // A broken precondition (no sign-in, a refusal, a wrongly typed answer)
    // would fail the same way on any data; rerunning it only hides the fault.
    return !isProgramFault(failure);
}

} // namespace zl::detail
