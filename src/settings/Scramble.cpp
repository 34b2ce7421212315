/*
 * Scrambles bytes reversibly with a substitution table and its inverse, both built at compile
 * time. Substitution mode maps each byte by itself and serves texts; seeded mode maps the first
 * byte and masks the rest with a sequence that this byte starts, and serves numbers. Data must be
 * unscrambled in the mode it was scrambled in, and changed constants or shuffle steps make earlier
 * output unreadable.
 */
#include "settings/Scramble.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tolvane::settings {

namespace {

// SplitMix64: small, well spread, and the same on every machine.
struct Generator {
    std::uint64_t state;
    constexpr std::uint8_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return std::uint8_t((z ^ (z >> 31)) & 0xff);
    }
};

struct Tables {
    std::array<std::uint8_t, 256> forward{};
    std::array<std::uint8_t, 256> inverse{};
};

// A Fisher-Yates shuffle of each range by a generator with a fixed seed.
constexpr Tables MakeTables() {
    Tables t;
    for (int i = 0; i < 256; ++i) t.forward[i] = std::uint8_t(i);
    Generator g{0x546F6C76616E65ull};
    // Bytes move only within their own range, so printable ASCII stays printable ASCII. 0 lies in
    // no range and maps to itself, so no other byte becomes 0.
    constexpr int ranges[3][2] = {{1, 31}, {32, 126}, {127, 255}};
    for (const auto& r : ranges) {
        for (int i = r[1]; i > r[0]; --i) {
            const int span = i - r[0] + 1;
            // The span counts the places from r[0] to i, which keeps j inside the range: for i =
            // 126 and r[0] = 32 it is 95, and j is 32 to 126.
            const int j = r[0] + int(((std::uint32_t(g.Next()) << 8) | g.Next()) % std::uint32_t(span));
            const std::uint8_t tmp = t.forward[i];
            t.forward[i] = t.forward[j];
            t.forward[j] = tmp;
        }
    }
    // Shuffling only swaps entries, so forward holds each byte value once and this loop fills
    // every place of inverse.
    for (int i = 0; i < 256; ++i) t.inverse[t.forward[i]] = std::uint8_t(i);
    return t;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables.forward[0] == 0);

void Substitute(std::uint8_t* bytes, std::size_t length, const std::array<std::uint8_t, 256>& table) {
    for (std::size_t i = 0; i < length; ++i) bytes[i] = table[bytes[i]];
}

// XORs the bytes after the first with the sequence that b0 seeds.
void MaskTail(std::uint8_t* bytes, std::size_t length, std::uint8_t b0) {
    Generator g{b0};
    // XOR with the same sequence undoes itself, so this one function serves both directions,
    // provided b0 is the plain first byte.
    for (std::size_t i = 1; i < length; ++i) bytes[i] ^= kTables.forward[g.Next()];
}

template <typename T>
T Through(T value, void (*transform)(void*, std::size_t, TScrambleMode)) {
    transform(&value, sizeof value, TScrambleMode::Seeded);
    return value;
}

}  // namespace

void ScrambleBytes(void* buffer, std::size_t length, TScrambleMode mode) {
    if (length == 0) return;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    if (mode == TScrambleMode::Substitution) {
        Substitute(bytes, length, kTables.forward);
        return;
    }
    // Taken before the byte is replaced, because the mask is seeded by the plain value.
    const std::uint8_t b0 = bytes[0];
    bytes[0] = kTables.forward[b0];
    MaskTail(bytes, length, b0);
}

void UnscrambleBytes(void* buffer, std::size_t length, TScrambleMode mode) {
    if (length == 0) return;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    if (mode == TScrambleMode::Substitution) {
        Substitute(bytes, length, kTables.inverse);
        return;
    }
    // The first byte must be restored first: its plain value is the seed that unmasks the rest.
    const std::uint8_t b0 = kTables.inverse[bytes[0]];
    bytes[0] = b0;
    MaskTail(bytes, length, b0);
}

QString ScrambleText(const QString& text) {
    QByteArray bytes = text.toUtf8();
    ScrambleBytes(bytes.data(), std::size_t(bytes.size()), TScrambleMode::Substitution);
    // Substituted bytes need not be valid UTF-8, so each becomes one Latin-1 character; a letter
    // of two UTF-8 bytes gives two characters. UnscrambleText takes the bytes back the same way
    // before decoding.
    return QString::fromLatin1(bytes);
}

QString UnscrambleText(const QString& text) {
    QByteArray bytes = text.toLatin1();
    UnscrambleBytes(bytes.data(), std::size_t(bytes.size()), TScrambleMode::Substitution);
    return QString::fromUtf8(bytes);
}

qint32 ScrambleInteger(qint32 value) { return Through(value, ScrambleBytes); }
qint32 UnscrambleInteger(qint32 value) { return Through(value, UnscrambleBytes); }
double ScrambleFloat(double value) { return Through(value, ScrambleBytes); }
double UnscrambleFloat(double value) { return Through(value, UnscrambleBytes); }

}  // namespace tolvane::settings
