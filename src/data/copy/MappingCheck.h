#pragma once
// The mapping check: what an import with a given field mapping would do to
// the data, judged from the two tables' declared columns alone, before any row
// is sent. It reports what the declarations allow, never what the rows hold:
// a VARCHAR(100) into a VARCHAR(40) "may be cut" even when every stored text
// is short.

#include "data/catalogue/DatabaseCatalogue.h"
#include "data/catalogue/DeclaredColumn.h"
#include "data/copy/ExistingRows.h"
#include "data/values/Charset.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvane::data {

enum class FindingKind {
    UnpairedNotNull,     // a NOT NULL destination field without an origin field
    TextMayBeCut,        // the origin's texts may be longer than the destination takes
    NumberMayOverflow,   // origin numbers may be beyond the destination's range
    NumberMayLoseDecimals,
    NumberMayLoseDigits, // into an approximate number with fewer significant digits
    PartMayBeLost,       // a timestamp into a date or a time
    TextMayNotConvert,   // texts into a number, date or boolean: only those that read as one
    CannotConvert,       // no value of the origin's type converts (arrays: of another shape)
    TriggerAssigns,      // a BEFORE INSERT trigger of the destination assigns the field
    NoMatchKey,          // update or skip without a key to find existing rows by
    KeyFieldUnpaired,    // update or skip with a key field that takes no origin value
    TextWithoutCharset,  // NONE texts into a field of a character set: read in the connection's set
    ZoneMayBeLost,       // a time or timestamp with a time zone into one without
    SpecialNumbers,      // DECFLOAT's NaN, sNaN and Infinity into a type that has none
    CannotRead,          // a column of a type the program can't read or write: left out
};

enum class FindingSeverity {
    RefusesEveryRow,  // no row can be stored while the mapping stays so
    MayLoseData,      // rows are stored, some values may arrive changed or empty, some rows may be refused
};

struct MappingFinding {
    FindingKind kind;
    FindingSeverity severity;
    std::string destinationField;
    std::string originField;      // empty for an unpaired destination field
    std::string destinationType;  // as declared: "VARCHAR(40)"
    std::string originType;
    std::string message;          // one line, in English
    std::string trigger = {};     // the trigger of a TriggerAssigns finding

    bool operator==(const MappingFinding&) const = default;
};

// The origin field name that `mapping` ("DEST=ORIG" lines) gives the
// destination field: the first line whose text before its first "=" names it,
// letter case ignored. No line, or an empty ORIG, maps nothing.
std::optional<std::string> MappedOriginField(const std::vector<std::string>& mapping, const std::string& destination);

// Findings for every destination column, in destination column order. A destination
// field mapped to an origin name the origin table lacks counts as unpaired.
// An origin field paired with several destination fields is no finding in
// itself. Computed destination columns are never written and give none.
// A column of a type the program can't read or write, on either side, is
// named whether paired or not (CannotRead): it is left out of the copy.
// A side without columns (a table that doesn't exist) gives no findings: the
// import itself reports it. The origin's NONE texts are judged as texts of
// `originConnectionCharset`, the set the origin is connected in.
std::vector<MappingFinding> CheckMapping(const std::vector<DeclaredColumn>& origin,
                                         const std::vector<DeclaredColumn>& destination,
                                         const std::vector<std::string>& mapping,
                                         int originConnectionCharset = kCharsetUtf8);

// With update or skip, a finding when existing rows can't be matched (the
// rules of MatchKey): no key, or a key field without an origin field (or not
// a destination field at all). Refuses every row: such a run stops before it
// reads one. Nothing for refuse, or when either side has no columns.
std::optional<MappingFinding> CheckMatchKey(const ExistingRowsChoice& choice,
                                            const std::vector<std::string>& primaryKey,
                                            const std::vector<DeclaredColumn>& origin,
                                            const std::vector<DeclaredColumn>& destination,
                                            const std::vector<std::string>& mapping);
// One finding for each field that an active BEFORE INSERT trigger of the
// destination table assigns (a key from a generator, a timestamp): what is
// stored there may not be what the origin holds. `table` as the catalogue
// names it.
std::vector<MappingFinding> CheckTriggers(const std::vector<TableTrigger>& triggers, const std::string& table);

// Whether any finding stops every row from being stored.
bool RefusesEveryRow(const std::vector<MappingFinding>& findings);

}  // namespace tolvane::data
