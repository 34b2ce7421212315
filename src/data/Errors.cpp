/*
 * Turns a client library status vector into a thrown ServerError carrying the joined message text,
 * the SQL code and the first engine code.
 */
#include "data/Errors.h"

#include "data/FbClient.h"
#include "data/Messages.h"

namespace tolvane::data {

ImportCancelled::ImportCancelled() : DataError(std::string(msg::ImportCancelled)) {}

std::string StatusText(const ISC_STATUS* status) {
    const FbApi& api = FbClient::Api();
    std::string text;
    char line[1024];
    const ISC_STATUS* cursor = status;
    while (api.fb_interpret(line, sizeof line, &cursor) > 0) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

void CheckStatus(const ISC_STATUS* status) {
    // A vector starting 1, 0 reports success, even with warnings after it, so nothing is thrown.
    if (status[0] != 1 || status[1] == 0) return;
    const FbApi& api = FbClient::Api();
    throw ServerError(StatusText(status), api.isc_sqlcode(status), status[1]);
}

}  // namespace tolvane::data
