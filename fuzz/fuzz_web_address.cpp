// The rule for typed and platform-given web addresses, and the navigation
// decisions, on arbitrary text: the first byte picks UTF-8 or raw UTF-16
// (lone surrogates included).

#include "fuzz_support.h"
#include "platform/web_address.h"

#include <QString>

using namespace zl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    const uint8_t mode = in.byte();
    const QByteArray payload = in.rest();
    const QString text = fuzz::textOf(mode, payload);

    if (const std::optional<QUrl> url = WebAddress::normalize(text)) {
        // Whatever was typed, only an http or https address with a host part
        // comes out, and a web view lets it through.
        const QString scheme = WebAddress::schemeOf(*url);
        ZLDK_FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"), payload);
        ZLDK_FUZZ_CHECK(!url->authority().isEmpty(), payload);
        ZLDK_FUZZ_CHECK(WebAddress::navigation(*url, true) == WebAddress::Decision::allow, payload);
        ZLDK_FUZZ_CHECK(WebAddress::opensInSameView(*url), payload);
    }
    // Read as an address a page navigates to: only http, https (and about:
    // for inner frames) ever pass.
    const QUrl raw(text);
    for (const bool mainFrame : {true, false}) {
        const WebAddress::Decision decision = WebAddress::navigation(raw, mainFrame);
        const QString scheme = WebAddress::schemeOf(raw);
        const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        const bool passes = web || (!mainFrame && scheme == QLatin1String("about"));
        ZLDK_FUZZ_CHECK((decision == WebAddress::Decision::allow) == passes, payload);
    }
    return 0;
}
