#pragma once
// Status vectors of the client library read as the data layer's failures.

#include "data/common/Errors.h"

#include <ibase.h>

#include <string>
#include <vector>

namespace tolvane::data {

// Throws ServerError when the status vector holds an error.
void CheckStatus(const ISC_STATUS* status);

// The failure a status vector that holds an error stands for.
ServerError ErrorOf(const ISC_STATUS* status);

// The isc_ codes of a status vector, in order; its first code at least.
std::vector<long> EngineCodesOf(const ISC_STATUS* status);

// The text of a status vector, as fb_interpret gives it.
std::string StatusText(const ISC_STATUS* status);

}  // namespace tolvane::data
