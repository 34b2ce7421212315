#pragma once
// Text as it may be shown to a user: a name can hold any character, and a
// control character reaching a terminal as it is can drive it (move the
// cursor, retitle the window, hide what follows). Every message that echoes
// a name passes through EscapeControls. Header only, so that the window
// layer's message boxes use the very same rule without linking the data layer.

#include <string>
#include <string_view>

namespace tolvane::data {

// Each C0 control, DEL and each C1 control (U+0080..U+009F) as "\xNN" (the
// C1 ones by their code point); every other byte as it is. With
// keepLineBreaks, LF stays a line break (messages of several lines).
inline std::string EscapeControls(std::string_view text, bool keepLineBreaks = false) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned code) {
        out += "\\x";
        out += digits[(code >> 4) & 15];
        out += digits[code & 15];
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' && keepLineBreaks) {
            out += '\n';
        } else if (c < 0x20 || c == 0x7F) {
            escape(c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            escape(static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace tolvane::data
