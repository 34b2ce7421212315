// Encrypted mode's scrambling of texts and raw numbers.
#include "settings/Scramble.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <limits>
#include <set>

using namespace tolvane::settings;

namespace {

// Each byte equals its index, so after scrambling, position i holds what byte i was mapped to.
QByteArray AllBytes() {
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i) bytes[i] = char(i);
    return bytes;
}

}  // namespace

// Control characters, printable ASCII and the bytes from 127 up each stay within their own range,
// and zero stays zero. So 65 may become any value from 32 to 126, but not a control character.
TEST(ScrambleTest, SubstitutionIsAPermutationThatKeepsZeroAndEachRange) {
    QByteArray bytes = AllBytes();
    ScrambleBytes(bytes.data(), std::size_t(bytes.size()), TScrambleMode::Substitution);
    std::set<uchar> seen;
    for (int i = 0; i < 256; ++i) {
        const uchar b = uchar(bytes[i]);
        seen.insert(b);
        const int low = i == 0 ? 0 : i < 32 ? 1 : i < 127 ? 32 : 127;
        const int high = i == 0 ? 0 : i < 32 ? 31 : i < 127 ? 126 : 255;
        EXPECT_TRUE(b >= low && b <= high) << i << " -> " << int(b);
    }
    // With 256 different results out of 256 inputs no two bytes collide, which is what makes the
    // mapping reversible.
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_NE(bytes, AllBytes());
    UnscrambleBytes(bytes.data(), std::size_t(bytes.size()), TScrambleMode::Substitution);
    EXPECT_EQ(bytes, AllBytes());
}

TEST(ScrambleTest, BothModesUndoThemselvesForAnyLength) {
    for (TScrambleMode mode : {TScrambleMode::Substitution, TScrambleMode::Seeded}) {
        for (int length : {0, 1, 2, 4, 8, 33}) {
            QByteArray plain(length, '\0');
            // The product wraps at 256, which spreads the values over the ranges: index 7 gives
            // 270 and so byte 14.
            for (int i = 0; i < length; ++i) plain[i] = char(i * 37 + 11);
            QByteArray bytes = plain;
            ScrambleBytes(bytes.data(), std::size_t(length), mode);
            // An empty buffer can't change, and a permutation may map a single byte to itself.
            if (length > 1) {
                EXPECT_NE(bytes, plain) << length;
            }
            UnscrambleBytes(bytes.data(), std::size_t(length), mode);
            EXPECT_EQ(bytes, plain) << length;
        }
    }
}

// Substitution alone would leave eight zeros as they are. Here the seven bytes after the first
// must not all be equal, so the mask has to vary with the position.
TEST(ScrambleTest, SeededModeHidesEqualBytesBehindDifferentMasks) {
    QByteArray bytes(8, '\0');
    ScrambleBytes(bytes.data(), 8, TScrambleMode::Seeded);
    EXPECT_EQ(bytes[0], '\0');  // P maps 0 to 0
    EXPECT_GT(std::set<char>(bytes.begin() + 1, bytes.end()).size(), 1u);
}

// The euro sign lies above 0xff, yet the scrambled characters must all lie from 1 to 0xff. Pure
// ASCII input stays printable ASCII.
TEST(ScrambleTest, TextsStayTextsAndComeBack) {
    EXPECT_EQ(ScrambleText(""), "");
    for (const QString& text : {QString("Password"), QString("C:\\datos\\origen.gdb"), QString("Contraseña €5")}) {
        const QString scrambled = ScrambleText(text);
        EXPECT_NE(scrambled, text);
        for (QChar c : scrambled) EXPECT_TRUE(c.unicode() >= 1 && c.unicode() <= 0xff);
        EXPECT_EQ(UnscrambleText(scrambled), text);
    }
    for (QChar c : ScrambleText("Password")) EXPECT_TRUE(c.unicode() >= 32 && c.unicode() < 127);
}

// The doubles are compared exactly, with no tolerance, and the limits of each type are included,
// so no rounding or overflow may slip in.
TEST(ScrambleTest, NumbersComeBack) {
    for (qint32 n : {0, 1, -1, 479, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()})
        EXPECT_EQ(UnscrambleInteger(ScrambleInteger(n)), n);
    EXPECT_NE(ScrambleInteger(479), 479);
    for (double x : {0.0, -0.5, 3.14159, 1e300, std::numeric_limits<double>::denorm_min()})
        EXPECT_EQ(UnscrambleFloat(ScrambleFloat(x)), x);
}
