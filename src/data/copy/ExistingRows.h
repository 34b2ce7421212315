#pragma once
// What a copy does with an origin row whose key the destination already
// holds: refuses it (the insert fails on the destination's unique key, as it
// always has), updates the destination row with the paired fields' values
// (the other fields keep theirs), or leaves the destination row as it is.
//
// Rows are matched by a key: the fields the user names, else the
// destination's primary key. Key fields compare as the server compares them
// with IS NOT DISTINCT FROM, so a NULL matches a NULL.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::data {

enum class ExistingRows { Refuse, Update, Skip };

// "refuse", "update", "skip"; nothing for any other word.
std::optional<ExistingRows> ExistingRowsFromWord(std::string_view word);
const char* WordOf(ExistingRows mode);

// The choice one copy runs with.
struct ExistingRowsChoice {
    ExistingRows mode = ExistingRows::Refuse;
    std::vector<std::string> key;  // destination fields named by the user; empty: the primary key
    bool operator==(const ExistingRowsChoice&) const = default;
};

// What happened to one origin row. A batch tells a row refused by a
// foreign key from the others (RefusedByForeignKey).
enum class RowOutcome : char {
    Inserted = 'I',
    Updated = 'U',
    Skipped = 'S',
    Refused = 'R',
    RefusedByForeignKey = 'F'
};
inline bool IsRefused(RowOutcome outcome) {
    return outcome == RowOutcome::Refused || outcome == RowOutcome::RefusedByForeignKey;
}

// The destination fields a run with `choice` matches rows by, in the
// destination's spelling: none for Refuse; the named fields when some are
// named, else `primaryKey`. Throws DataError, before anything is read, when
// there is no key, a named field is not a destination field, or a key field
// is not paired (`paired`: the destination fields that take an origin value).
std::vector<std::string> MatchKey(const ExistingRowsChoice& choice, const std::vector<std::string>& primaryKey,
                                  const std::vector<std::string>& destinationFields,
                                  const std::vector<std::string>& paired);

// Why MatchKey refuses `choice`, or nothing when it would not: the same
// rules as one line, for the check before a run.
std::optional<std::string> MatchKeyProblem(const ExistingRowsChoice& choice,
                                           const std::vector<std::string>& primaryKey,
                                           const std::vector<std::string>& destinationFields,
                                           const std::vector<std::string>& paired);

}  // namespace tolvane::data
