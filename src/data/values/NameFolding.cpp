#include "data/values/NameFolding.h"

#include "data/common/Errors.h"

#include <initializer_list>
#include <utility>

namespace tolvane::data {
namespace {

// One code point read from UTF-8. A byte that does not start a well-formed
// sequence is taken alone, as a "code point" outside Unicode (0x110000 + byte),
// so that it folds to itself and only ever equals the same byte.
char32_t NextCodePoint(std::string_view s, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    auto raw = [&] {
        ++at;
        return static_cast<char32_t>(0x110000 + lead);
    };
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return raw();
    }
    if (at + static_cast<size_t>(length) > s.size()) return raw();
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<size_t>(i));
        if ((next & 0xC0) != 0x80) return raw();
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not well formed.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return raw();
    at += static_cast<size_t>(length);
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c >= 0x110000) {  // a byte that was not UTF-8 goes back as it was
        out += static_cast<char>(c - 0x110000);
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool Between(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Ranges where capital and small letters alternate: the capital is the one at
// an even (or odd) distance from the range's start, the small one follows it.
char32_t FoldAlternating(char32_t c, char32_t first, char32_t last) {
    if (!Between(c, first, last)) return 0;
    return (c - first) % 2 == 0 ? c + 1 : c;
}

}  // namespace

char32_t FoldCodePoint(char32_t c) {
    if (c < 0x80) return Between(c, U'A', U'Z') ? c + 0x20 : c;
    if (c < 0x100) {
        if (c == 0xB5) return 0x3BC;  // micro sign -> Greek small mu
        if (Between(c, 0xC0, 0xDE) && c != 0xD7) return c + 0x20;
        return c;
    }
    if (c < 0x180) {
        // Latin Extended-A; U+0130, U+0138 and U+0149 have no simple fold.
        if (c == 0x178) return 0xFF;
        if (c == 0x17F) return U's';
        for (auto [first, last] : {std::pair<char32_t, char32_t>{0x100, 0x12F}, {0x132, 0x137}, {0x139, 0x148},
                                   {0x14A, 0x177}, {0x179, 0x17E}})
            if (const char32_t folded = FoldAlternating(c, first, last)) return folded;
        return c;
    }
    if (c < 0x250) {
        // Latin Extended-B: the digraphs and the regular runs of pairs.
        if (c == 0x1C4 || c == 0x1C5) return 0x1C6;
        if (c == 0x1C7 || c == 0x1C8) return 0x1C9;
        if (c == 0x1CA || c == 0x1CB) return 0x1CC;
        if (c == 0x1F1 || c == 0x1F2) return 0x1F3;
        for (char32_t capital : {0x187, 0x18B, 0x191, 0x198, 0x1A7, 0x1AC, 0x1AF, 0x1B3, 0x1B5, 0x1B8, 0x1BC})
            if (c == capital) return c + 1;
        for (auto [first, last] : {std::pair<char32_t, char32_t>{0x182, 0x185}, {0x1A0, 0x1A5}, {0x1CD, 0x1DC},
                                   {0x1DE, 0x1EF}, {0x1F8, 0x21F}, {0x222, 0x233}, {0x246, 0x24F}})
            if (const char32_t folded = FoldAlternating(c, first, last)) return folded;
        return c;
    }
    if (Between(c, 0x370, 0x3FF)) {  // Greek
        if (c == 0x386) return 0x3AC;
        if (Between(c, 0x388, 0x38A)) return c + 0x25;
        if (c == 0x38C) return 0x3CC;
        if (Between(c, 0x38E, 0x38F)) return c + 0x3F;
        if (Between(c, 0x391, 0x3A1) || Between(c, 0x3A3, 0x3AB)) return c + 0x20;
        if (c == 0x3C2) return 0x3C3;  // final sigma
        if (const char32_t folded = FoldAlternating(c, 0x3D8, 0x3EF)) return folded;
        return c;
    }
    if (Between(c, 0x400, 0x52F)) {  // Cyrillic and its supplement
        if (Between(c, 0x400, 0x40F)) return c + 0x50;
        if (Between(c, 0x410, 0x42F)) return c + 0x20;
        if (c == 0x4C0) return 0x4CF;
        if (Between(c, 0x4C1, 0x4CE)) return (c - 0x4C1) % 2 == 0 ? c + 1 : c;
        for (auto [first, last] : {std::pair<char32_t, char32_t>{0x460, 0x481}, {0x48A, 0x4BF}, {0x4D0, 0x52F}})
            if (const char32_t folded = FoldAlternating(c, first, last)) return folded;
        return c;
    }
    if (Between(c, 0x531, 0x556)) return c + 0x30;  // Armenian
    if (Between(c, 0x1E00, 0x1EFF)) {                // Latin Extended Additional (Vietnamese among others)
        if (c == 0x1E9E) return 0xDF;                 // capital sharp s
        if (const char32_t folded = FoldAlternating(c, 0x1E00, 0x1E95)) return folded;
        if (const char32_t folded = FoldAlternating(c, 0x1EA0, 0x1EFF)) return folded;
        return c;
    }
    if (Between(c, 0xFF21, 0xFF3A)) return c + 0x20;  // fullwidth Latin
    return c;
}

std::string FoldCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) AppendUtf8(out, FoldCodePoint(NextCodePoint(utf8, at)));
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (FoldCodePoint(NextCodePoint(a, i)) != FoldCodePoint(NextCodePoint(b, j))) return false;
    return i == a.size() && j == b.size();
}

std::vector<std::string> NamesLike(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return {n};
    std::vector<std::string> alike;
    for (const std::string& n : names)
        if (SameName(n, name)) alike.push_back(n);
    return alike;
}

std::string TableNamed(const std::vector<std::string>& tables, const std::string& name, std::string_view side) {
    const std::vector<std::string> alike = NamesLike(tables, name);
    if (alike.size() == 1) return alike[0];
    const std::string database = "the " + std::string(side) + " database has ";
    if (alike.empty()) throw DataError(database + "no table " + name);
    throw DataError(database + "several tables named like " + name + "; give the name with its exact letter case");
}

}  // namespace tolvane::data
