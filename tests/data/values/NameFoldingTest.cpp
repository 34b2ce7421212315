// The one rule by which names pair, letter case ignored across the alphabets
// that table and column names are written in.
#include "data/values/NameFolding.h"

#include <gtest/gtest.h>

using namespace tolvane::data;

TEST(NameFoldingTest, NamesThatMustAndMustNotPair) {
    struct Case {
        const char* a;
        const char* b;
        bool pair;
    } cases[] = {
        {"NOMBRE", "nombre", true},
        {"Nombre", "NOMBRE", true},
        {"A\xC3\x91O", "a\xC3\xB1o", true},                  // AÑO / año
        {"\xC3\x89POCA", "\xC3\xA9poca", true},              // ÉPOCA / época
        {"STRA\xC3\x9F" "E", "stra\xC3\x9F" "e", true},      // STRAßE / straße: ß has no capital of its own here
        {"\xC5\x81\xC3\x93" "DZ", "\xC5\x82\xC3\xB3" "dz",  true},  // ŁÓDZ / łódz (Latin Extended-A)
        {"\xC5\xB8", "\xC3\xBF", true},                      // Ÿ / ÿ cross the block border
        {"\xC5\xBF", "S", true},                             // long s folds to s
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", true},  // ΣΟΦΙΑ / σοφια
        {"\xCF\x82", "\xCE\xA3", true},                      // final sigma / capital sigma
        {"\xD0\x98\xD0\x9C\xD0\xAF", "\xD0\xB8\xD0\xBC\xD1\x8F", true},  // ИМЯ / имя
        {"\xD0\x81", "\xD1\x91", true},                      // Ё / ё
        {"NG\xC6\xAF\xE1\xBB\x9CI", "ng\xC6\xB0\xE1\xBB\x9Di", true},  // NGƯỜI / người
        {"\xE1\xBA\x9E", "\xC3\x9F", true},                  // ẞ / ß
        {"\xC7\x84", "\xC7\x85", true},                      // Ǆ / ǅ: both fold to ǆ
        {"", "", true},
        {"NOMBRE", "NOMBRES", false},                        // a prefix is not the name
        {"NOMBRES", "NOMBRE", false},
        {"NOMBRE", "", false},
        {"ANO", "A\xC3\x91O", false},                        // N is not Ñ
        {"STRASSE", "stra\xC3\x9F" "e", false},              // no multi-letter folds
        {"NOMBRE ", "NOMBRE", false},                        // blanks count
        {"A\xC3\x97" "B", "A\xC3\xB7" "B", false},           // × and ÷ are not a letter pair
        {"I", "\xC4\xB1", false},                            // dotless i is its own letter
        {"\xC3\x91", "\xC3", false},                         // a cut sequence is not the letter
        {"\xFF" "A", "\xFF" "a", true},                      // bytes that are not UTF-8 compare as they are
        {"\xFF", "\xFE", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameName(c.a, c.b), c.pair) << c.a << " / " << c.b;
        EXPECT_EQ(SameName(c.b, c.a), c.pair) << c.b << " / " << c.a;
        EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.pair) << c.a << " / " << c.b;
    }
}

TEST(NameFoldingTest, EveryCapitalOfTheFoldedBlocksFoldsToItsSmallLetter) {
    // Capital and small letters whose pairing is known by rule, code point by code point.
    struct Block {
        char32_t firstCapital, lastCapital;
        int step;       // 1: every code point is a capital; 2: capitals alternate with small letters
        int distance;   // from a capital to its small letter
    } blocks[] = {
        {U'A', U'Z', 1, 0x20},   {0xC0, 0xD6, 1, 0x20},  {0xD8, 0xDE, 1, 0x20},   {0x100, 0x12E, 2, 1},
        {0x139, 0x147, 2, 1},    {0x14A, 0x176, 2, 1},   {0x179, 0x17D, 2, 1},    {0x391, 0x3A1, 1, 0x20},
        {0x3A3, 0x3AB, 1, 0x20}, {0x400, 0x40F, 1, 0x50}, {0x410, 0x42F, 1, 0x20}, {0x460, 0x480, 2, 1},
        {0x48A, 0x4BE, 2, 1},    {0x4D0, 0x52E, 2, 1},   {0x1CD, 0x1DB, 2, 1},    {0x1DE, 0x1EE, 2, 1},
        {0x1F8, 0x21E, 2, 1},    {0x222, 0x232, 2, 1},   {0x246, 0x24E, 2, 1},    {0x3D8, 0x3EE, 2, 1},
        {0x531, 0x556, 1, 0x30}, {0x1E00, 0x1E94, 2, 1}, {0x1EA0, 0x1EFE, 2, 1},  {0xFF21, 0xFF3A, 1, 0x20},
    };
    for (const Block& b : blocks) {
        for (char32_t c = b.firstCapital; c <= b.lastCapital; c += static_cast<char32_t>(b.step)) {
            const char32_t small = c + static_cast<char32_t>(b.distance);
            EXPECT_EQ(FoldCodePoint(c), small) << std::hex << static_cast<uint32_t>(c);
            EXPECT_EQ(FoldCodePoint(small), small) << std::hex << static_cast<uint32_t>(small);
        }
    }
    // Code points outside the folded blocks stay as they are.
    for (char32_t c : {U'0', U'_', U'$', char32_t{0xD7}, char32_t{0xDF}, char32_t{0x130}, char32_t{0x4E00}})
        EXPECT_EQ(FoldCodePoint(c), c) << std::hex << static_cast<uint32_t>(c);
}
