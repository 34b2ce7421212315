/*
 * Turns the client library's status vectors into ServerError. CheckStatus lets a vector without an
 * error pass and otherwise throws what ErrorOf assembles from the text, the SQL code and the
 * engine codes.
 */
#include "data/client/StatusVector.h"

#include "data/client/FbClient.h"

namespace tolvane::data {

std::string StatusText(const ISC_STATUS* status) {
    const FbApi& api = FbClient::Api();
    std::string text;
    char line[1024];
    const ISC_STATUS* cursor = status;
    // fb_interpret moves the cursor to the next message and returns 0 after the last.
    while (api.fb_interpret(line, sizeof line, &cursor) > 0) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

ServerError ErrorOf(const ISC_STATUS* status) {
    return ServerError(StatusText(status), FbClient::Api().isc_sqlcode(status), EngineCodesOf(status));
}

void CheckStatus(const ISC_STATUS* status) {
    if (status[0] != 1 || status[1] == 0) return;
    throw ErrorOf(status);
}

std::vector<long> EngineCodesOf(const ISC_STATUS* status) {
    std::vector<long> codes;
    // For kind, code, string kind, length, pointer, end, the index goes 0, 2, 5 and stops.
    for (size_t i = 0; i + 1 < ISC_STATUS_LENGTH && status[i] != isc_arg_end;) {
        const ISC_STATUS kind = status[i];
        if (kind == isc_arg_gds) codes.push_back(static_cast<long>(status[i + 1]));
        // A counted string takes two slots after its kind, everything else one.
        i += kind == isc_arg_cstring ? 3 : 2;
    }
    if (codes.empty()) codes.push_back(static_cast<long>(status[1]));
    return codes;
}

}  // namespace tolvane::data
