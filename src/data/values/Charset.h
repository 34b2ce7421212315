#pragma once
// Character sets by their server names, and conversions of texts between a
// character set and UTF-8.
//
// Texts live in the data layer as the bytes the server gives, in the
// character set named by the field (see FieldDef::charsetId). Only code that
// shows or takes texts from people (windows, the errors file) converts them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::data {

struct CharsetInfo {
    std::string_view name;       // the server's name: UTF8, WIN1252, ...
    int id = 0;                  // RDB$CHARACTER_SET_ID
    int bytesPerChar = 1;        // the most bytes one character takes
    std::string_view iconvName;  // empty for NONE and OCTETS: bytes without characters
};

inline constexpr int kCharsetNone = 0;
inline constexpr int kCharsetOctets = 1;
inline constexpr int kCharsetUnicodeFss = 3;  // the older UTF-8 set
inline constexpr int kCharsetUtf8 = 4;
inline constexpr std::string_view kDefaultCharset = "UTF8";

// The character set of this name, letter case and blanks at the ends ignored;
// nullptr for a name the server doesn't know.
const CharsetInfo* FindCharset(std::string_view name);
const CharsetInfo* CharsetById(int id);
// The server's name in its own spelling; throws DataError for an unknown name.
std::string CanonicalCharsetName(std::string_view name);
// The names people usually pick, UTF8 first.
const std::vector<std::string>& CommonCharsetNames();

// The text in UTF-8; nothing when the bytes are not a valid text of that
// character set, or the set has no characters (NONE, OCTETS).
std::optional<std::string> ToUtf8(std::string_view bytes, int charsetId);
// The UTF-8 text in the character set; nothing when the text holds a
// character the set lacks (or is not valid UTF-8).
std::optional<std::string> FromUtf8(std::string_view utf8, int charsetId);

// Whether every byte alone is a character of the set (ISO8859_1, not UTF8
// nor WIN1252, which leaves five codes unused).
bool EveryByteIsACharacter(int charsetId);

// Each byte as two upper-case hexadecimal digits.
std::string HexDigits(std::string_view bytes);

// A stored text as UTF-8 for people to read. A text of a real character set
// is decoded by it; a NONE text by the connection's set (UTF-8 when that is
// NONE as well) when it decodes cleanly, otherwise byte for byte (each byte the character of that code, as
// in ISO8859_1), so that nothing shows as a replacement mark; OCTETS as
// hexadecimal digits. `clean` tells whether the text decoded as characters.
std::string TextForPeople(std::string_view bytes, int charsetId, int connectionCharsetId, bool* clean = nullptr);
// The reverse, for a text a person typed: the bytes to store, or nothing when
// the text holds a character the set can't hold (or, for OCTETS, is not
// hexadecimal digits).
std::optional<std::string> TextFromPeople(std::string_view utf8, int charsetId, int connectionCharsetId);

// How many bytes of `bytes` hold at most `maxChars` whole characters and at
// most `maxBytes` bytes (0: no limit). A multi-byte set is never cut inside a
// character; NONE, OCTETS and single-byte sets count bytes.
size_t WholeCharacterPrefix(std::string_view bytes, int charsetId, size_t maxChars, size_t maxBytes);
// Characters in a text of the set (bytes for NONE, OCTETS and single-byte sets).
size_t CharacterCount(std::string_view bytes, int charsetId);

}  // namespace tolvane::data
