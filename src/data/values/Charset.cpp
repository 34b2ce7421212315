/*
 * Looks character sets up in one constant table and turns texts between their stored bytes and
 * UTF-8. ToUtf8 and FromUtf8 are the core: the two UTF-8 sets are only checked for
 * well-formedness, other sets go through iconv, and a failure gives nothing rather than a partial
 * text. TextForPeople and TextFromPeople build on them, adding hexadecimal for OCTETS, the
 * connection's set for NONE and a byte-for-byte fallback. The last two functions measure texts in
 * characters without converting them.
 */
#include "data/values/Charset.h"

#include "data/common/Errors.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace tolvane::data {
namespace {

// Every character set the server knows, with the bytes of its widest
// character, and the converter's name for those that have one.
constexpr CharsetInfo kCharsets[] = {
    {"NONE", 0, 1, ""},          {"OCTETS", 1, 1, ""},         {"ASCII", 2, 1, "ASCII"},
    {"UNICODE_FSS", 3, 3, "UTF-8"}, {"UTF8", 4, 4, "UTF-8"},   {"SJIS_0208", 5, 2, "SHIFT_JIS"},
    {"EUCJ_0208", 6, 2, "EUC-JP"}, {"DOS737", 9, 1, "CP737"},   {"DOS437", 10, 1, "CP437"},
    {"DOS850", 11, 1, "CP850"},   {"DOS865", 12, 1, "CP865"},   {"DOS860", 13, 1, "CP860"},
    {"DOS863", 14, 1, "CP863"},   {"DOS775", 15, 1, "CP775"},   {"DOS858", 16, 1, "CP858"},
    {"DOS862", 17, 1, "CP862"},   {"DOS864", 18, 1, "CP864"},   {"NEXT", 19, 1, "NEXTSTEP"},
    {"ISO8859_1", 21, 1, "ISO-8859-1"}, {"ISO8859_2", 22, 1, "ISO-8859-2"}, {"ISO8859_3", 23, 1, "ISO-8859-3"},
    {"ISO8859_4", 34, 1, "ISO-8859-4"}, {"ISO8859_5", 35, 1, "ISO-8859-5"}, {"ISO8859_6", 36, 1, "ISO-8859-6"},
    {"ISO8859_7", 37, 1, "ISO-8859-7"}, {"ISO8859_8", 38, 1, "ISO-8859-8"}, {"ISO8859_9", 39, 1, "ISO-8859-9"},
    {"ISO8859_13", 40, 1, "ISO-8859-13"}, {"KSC_5601", 44, 2, "EUC-KR"}, {"DOS852", 45, 1, "CP852"},
    {"DOS857", 46, 1, "CP857"},   {"DOS861", 47, 1, "CP861"},   {"DOS866", 48, 1, "CP866"},
    {"DOS869", 49, 1, "CP869"},   {"CYRL", 50, 1, "CP1251"},    {"WIN1250", 51, 1, "CP1250"},
    {"WIN1251", 52, 1, "CP1251"}, {"WIN1252", 53, 1, "CP1252"}, {"WIN1253", 54, 1, "CP1253"},
    {"WIN1254", 55, 1, "CP1254"}, {"BIG_5", 56, 2, "BIG5"},     {"GB_2312", 57, 2, "GB2312"},
    {"WIN1255", 58, 1, "CP1255"}, {"WIN1256", 59, 1, "CP1256"}, {"WIN1257", 60, 1, "CP1257"},
    {"KOI8R", 63, 1, "KOI8-R"},   {"KOI8U", 64, 1, "KOI8-U"},   {"WIN1258", 65, 1, "CP1258"},
    {"TIS620", 66, 1, "TIS-620"}, {"GBK", 67, 2, "GBK"},        {"CP943C", 68, 2, "CP932"},
    {"GB18030", 69, 4, "GB18030"},
};

bool IsUtf8Set(int id) { return id == kCharsetUtf8 || id == kCharsetUnicodeFss; }

std::string Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Length of the UTF-8 sequence starting with `lead`, 0 for a byte that can't start one.
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII, and above F4 a
    // sequence would pass U+10FFFF. They end in the 0 below, as do the continuation bytes 80 to
    // BF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Utf8SequenceLength(static_cast<unsigned char>(bytes[i]));
        // Testing the length here keeps the loop below inside the view when the text ends in
        // mid-character, as a lone C3 does.
        if (n == 0 || i + n > bytes.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        // The second byte settles these cases: under A0 after E0 and under 90 after F0 are
        // overlong, A0 and up after ED is a surrogate, 90 and up after F4 passes U+10FFFF.
        // Two-byte forms need no such test, since C2 is the lowest lead allowed.
        if (n > 2) {
            const unsigned char lead = static_cast<unsigned char>(bytes[i]);
            const unsigned char next = static_cast<unsigned char>(bytes[i + 1]);
            if ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next >= 0xA0) || (lead == 0xF0 && next < 0x90) ||
                (lead == 0xF4 && next >= 0x90))
                return false;
        }
        i += n;
    }
    return true;
}

// One conversion with iconv; nothing when a byte sequence can't be converted.
std::optional<std::string> Convert(std::string_view bytes, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outAt = out.data();
    size_t outLeft = out.size();
    bool ok = true;
    // iconv moves `in` and `outAt` on as it works, so after E2BIG the next call resumes where the
    // last one stopped. Empty input skips the loop and gives an empty text.
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) {
            // The offset is taken before the resize, which can move the buffer and leave `outAt`
            // dangling.
            const size_t used = static_cast<size_t>(outAt - out.data());
            out.resize(out.size() * 2);
            outAt = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // A flag rather than a return, so that the converter is closed on this path too.
        ok = false;  // EILSEQ, EINVAL: not a text of that set
        break;
    }
    // Some sets take a character they lack as a near one without an error;
    // the round trip in FromUtf8 catches that.
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(static_cast<size_t>(outAt - out.data()));
    return out;
}

}  // namespace

// The result points into the constant table, so it stays valid and is not to be freed. Only the
// server's names are searched, not the converter's.
const CharsetInfo* FindCharset(std::string_view name) {
    const std::string wanted = Trimmed(name);
    for (const CharsetInfo& c : kCharsets)
        if (c.name == wanted) return &c;
    // The server's aliases of UTF8.
    if (wanted == "UTF-8" || wanted == "UTF_8") return CharsetById(kCharsetUtf8);
    return nullptr;
}

// A search rather than an index, since the ids have gaps: 23 is followed by 34.
const CharsetInfo* CharsetById(int id) {
    for (const CharsetInfo& c : kCharsets)
        if (c.id == id) return &c;
    return nullptr;
}

std::string CanonicalCharsetName(std::string_view name) {
    const CharsetInfo* c = FindCharset(name);
    if (!c) throw DataError("Character set '" + std::string(name) + "' is unknown");
    return std::string(c->name);
}

const std::vector<std::string>& CommonCharsetNames() {
    static const std::vector<std::string> names = {"UTF8",    "WIN1252", "ISO8859_1", "NONE",   "WIN1250",
                                                   "WIN1251", "ISO8859_2", "DOS850",  "DOS437", "ASCII"};
    return names;
}

std::optional<std::string> ToUtf8(std::string_view bytes, int charsetId) {
    const CharsetInfo* c = CharsetById(charsetId);
    if (!c || c->iconvName.empty()) return std::nullopt;
    if (IsUtf8Set(charsetId)) {
        if (!ValidUtf8(bytes)) return std::nullopt;
        return std::string(bytes);
    }
    const std::string from(c->iconvName);
    return Convert(bytes, from.c_str(), "UTF-8");
}

std::optional<std::string> FromUtf8(std::string_view utf8, int charsetId) {
    if (!ValidUtf8(utf8)) return std::nullopt;
    const CharsetInfo* c = CharsetById(charsetId);
    if (!c || c->iconvName.empty()) return std::nullopt;
    if (IsUtf8Set(charsetId)) return std::string(utf8);
    const std::string to(c->iconvName);
    auto out = Convert(utf8, "UTF-8", to.c_str());
    // Only an exact round trip holds every character.
    if (!out || ToUtf8(*out, charsetId) != std::string(utf8)) return std::nullopt;
    return out;
}

namespace {

// Writes each byte as the code point of the same number: E9 becomes C3 A9, from C0 | 3 and 80 |
// 29. No byte is refused, which makes it the last resort of TextForPeople.
std::string BytesAsLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// Undoes BytesAsLatin1: C2 and C3 lead exactly the codes 80 to FF, so C3 A9 gives back E9. Another
// lead byte means a character above U+00FF, which one byte can't hold, and the whole text is
// refused.
std::optional<std::string> Latin1FromUtf8(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
            out += static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Takes either letter case but no separators; an odd length or one foreign character refuses the
// whole text. `4f` gives the byte 4F, and an empty text gives no bytes, not a refusal.
std::optional<std::string> FromHexDigits(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// The set by which a text of `charsetId` is read: a NONE text by the
// connection's set, or as UTF-8 when that is NONE too.
int ReadingCharset(int charsetId, int connectionCharsetId) {
    if (charsetId != kCharsetNone) return charsetId;
    return connectionCharsetId == kCharsetNone ? kCharsetUtf8 : connectionCharsetId;
}

}  // namespace

// Found by trying the 256 bytes one at a time, each with a converter of its own, so a caller
// asking often does well to keep the answer.
bool EveryByteIsACharacter(int charsetId) {
    const CharsetInfo* c = CharsetById(charsetId);
    if (!c || c->iconvName.empty() || c->bytesPerChar != 1) return false;
    for (int b = 0; b < 256; ++b)
        if (!ToUtf8(std::string(1, static_cast<char>(b)), charsetId)) return false;
    return true;
}

std::string HexDigits(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The fallback serves broken texts of a named set as well as NONE ones, and only then is `clean`
// false; hexadecimal digits leave it true.
std::string TextForPeople(std::string_view bytes, int charsetId, int connectionCharsetId, bool* clean) {
    if (clean) *clean = true;
    if (charsetId == kCharsetOctets) return HexDigits(bytes);
    const int decodeBy = ReadingCharset(charsetId, connectionCharsetId);
    if (auto text = ToUtf8(bytes, decodeBy)) return *std::move(text);
    if (clean) *clean = false;
    return BytesAsLatin1(bytes);
}

// The byte fallback is for NONE alone and mirrors TextForPeople: on a WIN1252 connection the
// unused byte 81 is shown as U+0081, which that set can't encode, and Latin1FromUtf8 turns it into
// 81 again. A named set gets a refusal instead.
std::optional<std::string> TextFromPeople(std::string_view utf8, int charsetId, int connectionCharsetId) {
    if (charsetId == kCharsetOctets) return FromHexDigits(utf8);
    const int encodeBy = ReadingCharset(charsetId, connectionCharsetId);
    if (auto bytes = FromUtf8(utf8, encodeBy)) return bytes;
    // Bytes of no character set, typed as the characters of their codes.
    if (charsetId == kCharsetNone) return Latin1FromUtf8(utf8);
    return std::nullopt;
}

// For UTF-8 it steps from character to character and stops before one that would pass the byte
// limit: of the bytes 61 C3 A9 with `maxBytes` 2 it keeps 1.
size_t WholeCharacterPrefix(std::string_view bytes, int charsetId, size_t maxChars, size_t maxBytes) {
    size_t limit = bytes.size();
    if (maxBytes && limit > maxBytes) limit = maxBytes;
    if (!IsUtf8Set(charsetId)) {
        const CharsetInfo* c = CharsetById(charsetId);
        if (c && c->bytesPerChar > 1) return limit;  // other multi-byte sets: left to the server
        return maxChars ? std::min(limit, maxChars) : limit;
    }
    size_t at = 0, chars = 0;
    while (at < bytes.size() && (!maxChars || chars < maxChars)) {
        size_t n = Utf8SequenceLength(static_cast<unsigned char>(bytes[at]));
        // A byte that can't start a character counts as one by itself, so the walk moves on
        // through malformed text instead of standing still.
        if (n == 0) n = 1;
        if (at + n > limit) break;
        at += n;
        ++chars;
    }
    return at;
}

// In UTF-8 the bytes that aren't continuation bytes (10xxxxxx) are counted, so 61 C3 A9 makes 2.
// Other sets, multi-byte ones like GBK included, give their byte count.
size_t CharacterCount(std::string_view bytes, int charsetId) {
    if (!IsUtf8Set(charsetId)) return bytes.size();
    size_t chars = 0;
    for (unsigned char b : bytes)
        if ((b & 0xC0) != 0x80) ++chars;
    return chars;
}

}  // namespace tolvane::data
