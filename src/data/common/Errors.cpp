/*
 * Gives every cancelled import the same fixed user text.
 */
#include "data/common/Errors.h"

#include "data/common/Messages.h"

namespace tolvane::data {

ImportCancelled::ImportCancelled() : DataError(std::string(msg::ImportCancelled)) {}

}  // namespace tolvane::data
