/*
 * Fills message patterns in one pass, so a "%s" inside an argument is never expanded.
 */
#include "data/common/Messages.h"

#include "data/common/ShownText.h"

namespace tolvane::data {

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size() + 32);
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Once the arguments run out, further placeholders are copied as they stand, as is any
        // other '%'.
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == 's' || pattern[i + 1] == 'd') && next != args.end()) {
            out.append(EscapeControls(*next++));
            ++i;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

}  // namespace tolvane::data
