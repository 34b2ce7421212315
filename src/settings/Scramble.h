#pragma once
// The scrambling of the form-state saver's Encrypted mode. It hides stored
// values from a casual look only: there is no key, and anyone with this
// program can undo it. Secrets go through platform::DataProtection instead.
//
// Substitution mode replaces every byte b by P[b], P being a fixed
// permutation of the 256 byte values that maps 0 to 0 and keeps each of the
// ranges 1-31, 32-126 and 127-255 within itself, so a scrambled ASCII text
// stays printable ASCII and no zero byte appears that wasn't there.
// Seeded mode replaces the first byte b0 by P[b0] and XORs each following
// byte with P[r], r being the next draw (0 to 255) of a generator seeded with
// b0; it serves the raw numbers, whose bytes may be anything.

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace tolvane::settings {

enum class TScrambleMode { Substitution, Seeded };

// In place; nothing happens for length 0.
void ScrambleBytes(void* buffer, std::size_t length, TScrambleMode mode);
void UnscrambleBytes(void* buffer, std::size_t length, TScrambleMode mode);

// A text in substitution mode: its UTF-8 bytes scrambled, each byte held as
// one character (U+0001 to U+00FF). An empty text stays empty.
QString ScrambleText(const QString& text);
// The inverse of ScrambleText; a text that ScrambleText can't have made
// (a character above U+00FF) comes back as garbage, never as a failure.
QString UnscrambleText(const QString& text);

// The bytes of a number in memory order, in seeded mode.
qint32 ScrambleInteger(qint32 value);
qint32 UnscrambleInteger(qint32 value);
double ScrambleFloat(double value);
double UnscrambleFloat(double value);

}  // namespace tolvane::settings
