#pragma once
// What an import reports besides the rows it refused: why each was refused,
// and the counts of the run.

#include "data/copy/ExistingRows.h"

#include <string>

namespace tolvane::data {

// Why the destination refused one row: the server's full text as it gave it
// and its codes, or the data layer's own text with codes 0 ("Field '%s' must
// have a value").
struct RowRefusal {
    std::string message;
    int sqlCode = 0;      // SQLCODE (e.g. -297 check constraint)
    long engineCode = 0;  // ISC status code (e.g. isc_check_constraint), 0 for the data layer's own
    // The line of the message that says why: the first, or after a
    // "Dynamic SQL Error" and its SQL code the line of the cause
    // ("Malformed string").
    int causeLine = 0;

    // That line (the last one when the message has fewer).
    std::string Cause() const {
        size_t from = 0;
        for (int line = 0; line < causeLine; ++line) {
            const size_t end = message.find('\n', from);
            if (end == std::string::npos) break;
            from = end + 1;
        }
        return message.substr(from, message.find('\n', from) - from);
    }
};

// Counts of the last run. Every row read is inserted, updated, skipped or
// refused: read == inserted + updated + skipped + refused, and stored (the
// rows imported, all but the refused) == inserted + updated + skipped.
struct ImportTally {
    long long read = 0;
    long long stored = 0;
    long long refused = 0;
    long long inserted = 0;
    long long updated = 0;
    long long skipped = 0;

    // A row the destination took; a refused one counts nothing here.
    void Count(RowOutcome outcome) {
        switch (outcome) {
            case RowOutcome::Inserted: ++inserted; break;
            case RowOutcome::Updated: ++updated; break;
            case RowOutcome::Skipped: ++skipped; break;
            case RowOutcome::Refused:
            case RowOutcome::RefusedByForeignKey: return;
        }
        ++stored;
        ++read;
    }

    void Add(const ImportTally& other) {
        read += other.read;
        stored += other.stored;
        refused += other.refused;
        inserted += other.inserted;
        updated += other.updated;
        skipped += other.skipped;
    }
};

}  // namespace tolvane::data
