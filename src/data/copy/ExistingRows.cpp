/*
 * Settles by which destination fields a copy matches its rows, and turns the modes into words and
 * back. ResolveKey holds all the rules and returns either a key or a problem; MatchKey throws that
 * problem and MatchKeyProblem returns it, so the check before a run and the run itself can't
 * disagree.
 */
#include "data/copy/ExistingRows.h"

#include "data/common/Errors.h"
#include "data/values/NameFolding.h"

#include <algorithm>

namespace tolvane::data {
namespace {

// The pointer leads into names and is valid only as long as that vector is unchanged.
const std::string* FindName(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (SameName(n, name)) return &n;
    return nullptr;
}

// The key, or why there is none.
struct KeyOrProblem {
    std::vector<std::string> key;
    std::optional<std::string> problem;
};

KeyOrProblem ResolveKey(const ExistingRowsChoice& choice, const std::vector<std::string>& primaryKey,
                        const std::vector<std::string>& destinationFields, const std::vector<std::string>& paired) {
    KeyOrProblem out;
    // Refusing needs no matching, so any key fields named are not even checked.
    if (choice.mode == ExistingRows::Refuse) return out;
    const std::string mode = WordOf(choice.mode);
    if (choice.key.empty() && primaryKey.empty()) {
        out.problem = "existing rows can't be matched to " + mode +
                      ": the destination table has no primary key and no key fields are named";
        return out;
    }
    // Named fields replace the primary key entirely; the two are never combined. The first bad
    // name ends the search.
    for (const std::string& name : choice.key.empty() ? primaryKey : choice.key) {
        const std::string* field = FindName(destinationFields, name);
        if (!field) {
            out.problem = "the key field " + name + " is not a field of the destination table";
            return out;
        }
        // A field named twice counts once.
        if (FindName(out.key, *field)) continue;
        // An unpaired field takes no origin value, so there would be nothing to compare.
        if (!FindName(paired, *field)) {
            out.problem = "the key field " + *field + " has no origin field: rows can't be matched to " + mode;
            return out;
        }
        out.key.push_back(*field);
    }
    return out;
}

}  // namespace

std::optional<ExistingRows> ExistingRowsFromWord(std::string_view word) {
    if (word == "refuse") return ExistingRows::Refuse;
    if (word == "update") return ExistingRows::Update;
    if (word == "skip") return ExistingRows::Skip;
    return std::nullopt;
}

const char* WordOf(ExistingRows mode) {
    switch (mode) {
        case ExistingRows::Update: return "update";
        case ExistingRows::Skip: return "skip";
        // Leaves the switch for the return below, which also answers for a value outside the enum.
        case ExistingRows::Refuse: break;
    }
    return "refuse";
}

std::vector<std::string> MatchKey(const ExistingRowsChoice& choice, const std::vector<std::string>& primaryKey,
                                  const std::vector<std::string>& destinationFields,
                                  const std::vector<std::string>& paired) {
    KeyOrProblem resolved = ResolveKey(choice, primaryKey, destinationFields, paired);
    if (resolved.problem) throw DataError(*resolved.problem);
    // The move is spelled out because a member of a local is not moved by itself on return.
    return std::move(resolved.key);
}

std::optional<std::string> MatchKeyProblem(const ExistingRowsChoice& choice,
                                           const std::vector<std::string>& primaryKey,
                                           const std::vector<std::string>& destinationFields,
                                           const std::vector<std::string>& paired) {
    return ResolveKey(choice, primaryKey, destinationFields, paired).problem;
}

}  // namespace tolvane::data
