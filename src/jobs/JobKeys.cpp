/*
 * Holds one table of a job's settings together with the small functions its entries point to. A
 * reader checks a value's text and stores it in the job, throwing JobError when it refuses; a
 * writer turns the setting back into text, and a copier carries it from one job to another. Simple
 * members share templates instantiated on a pointer to member, while tables and map lines have
 * their own functions, because their lines add up or one setting affects another. ByName and
 * ByOption search the table and hand out pointers into it.
 */
#include "jobs/JobKeys.h"

#include "data/values/Charset.h"
#include "data/values/NameFolding.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <type_traits>

namespace tolvane::jobs::keys {
namespace {

using Values = std::vector<std::string>;

// Member is a template argument, not a captured value, so each instantiation is a plain function
// whose address fits the pointers in Key.
template <auto Member>
void CopyMember(const Job& from, Job& to) {
    to.*Member = from.*Member;
}

// Takes any text, an empty one too, which WriteText then gives back as no value at all.
template <auto Member>
void ReadText(Job& job, const std::string& value, const std::string&) {
    job.*Member = value;
}

template <auto Member>
Values WriteText(const Job& job) {
    // The member is either a std::string or an optional-like type. The test must be if constexpr,
    // since the other branch uses * and ->, which a std::string doesn't have.
    const auto& value = job.*Member;
    // An empty value is no value: a file's line can't hold one.
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
        return value.empty() ? Values{} : Values{value};
    else
        return value && !value->empty() ? Values{*value} : Values{};
}

template <auto Member>
void ReadDialect(Job& job, const std::string& value, const std::string& shown) {
    // Compares the whole text, so "03" or "3 " is refused as well as "4".
    if (value != "1" && value != "2" && value != "3")
        throw JobError(shown + " must be 1, 2 or 3, not '" + value + "'");
    // The check above leaves exactly one digit, so '3' - '0' gives 3.
    job.*Member = value[0] - '0';
}

template <auto Member>
Values WriteNumber(const Job& job) {
    return {std::to_string(job.*Member)};
}

template <auto Member>
void ReadCharset(Job& job, const std::string& value, const std::string& shown) {
    // The job keeps the name from the entry found, whatever spelling the user gave, so later
    // writes show that one form.
    if (const data::CharsetInfo* c = data::FindCharset(value)) {
        job.*Member = std::string(c->name);
        return;
    }
    std::string names;
    for (const std::string& n : data::CommonCharsetNames()) names += n + ", ";
    throw JobError(shown + ": unknown character set '" + value + "' (the server's names: " + names + "...)");
}

template <auto Member>
void ReadFlag(Job& job, const std::string& value, const std::string& shown) {
    // A bad value throws before the assignment, leaving the flag as it was.
    job.*Member = ReadYesNo(value, shown);
}

template <auto Member>
Values WriteFlag(const Job& job) {
    // A flag that is off still gives a value, "no", never an empty list.
    return {job.*Member ? "yes" : "no"};
}

// One item of a list as a line of a file gives it; the command line splits
// its list at the commas first, so a name can never hold one.
void ReadItem(std::vector<std::string>& list, const std::string& value, const std::string& shown,
              std::string_view what) {
    // Without this check "A,B" would be stored as one name.
    if (value.find(',') != std::string::npos)
        throw JobError(shown + " takes one " + std::string(what) + " a line, not '" + value + "'");
    list.push_back(data::TrimBlanks(value));
}

// Adds to the list and leaves allTables alone, so a job given both settings still shows both.
void ReadTable(Job& job, const std::string& value, const std::string& shown) {
    ReadItem(job.tables, value, shown, "table");
}

void ReadKeyField(Job& job, const std::string& value, const std::string& shown) {
    ReadItem(job.existing.key, value, shown, "field");
}

void ReadMap(Job& job, const std::string& value, const std::string& shown) {
    // Names are trimmed, as the server trims them: "NOMBRE = X" pairs NOMBRE with X.
    const size_t eq = value.find('=');
    // With no '=' eq is npos, and min makes this take the whole value; the next line then refuses
    // it.
    const std::string dest = data::TrimBlanks(value.substr(0, std::min(eq, value.size())));
    // Must come before eq + 1 is used, since npos + 1 wraps to 0. Only DEST has to be there:
    // "NOMBRE=" passes with an empty ORIG, and "A=B=C" splits at the first '=' into A and "B=C".
    if (eq == std::string::npos || dest.empty()) throw JobError(shown + " takes DEST=ORIG, not '" + value + "'");
    AddMap(job.maps, dest, data::TrimBlanks(value.substr(eq + 1)), shown);
}

// A line with an empty ORIG comes out as "NOMBRE=", a form ReadMap accepts.
Values WriteMaps(const Job& job) {
    Values lines;
    for (const auto& [dest, orig] : job.maps) lines.push_back(dest + "=" + orig);
    return lines;
}

// A map line replaces the line of its destination field, the others stay.
void CopyMaps(const Job& from, Job& to) {
    for (const auto& [dest, orig] : from.maps) {
        // Erasing before adding keeps one line per destination field, but moves a replaced line to
        // the end: A=X, B=Y with A=Z copied in becomes B=Y, A=Z. from and to must be different
        // jobs, as to.maps changes while from.maps is walked.
        std::erase_if(to.maps, [&](const auto& line) { return data::SameName(line.first, dest); });
        to.maps.emplace_back(dest, orig);
    }
}

void ReadExisting(Job& job, const std::string& value, const std::string& shown) {
    const auto mode = data::ExistingRowsFromWord(value);
    // The words are spelled out in this message, so it has to be kept in step with
    // ExistingRowsFromWord.
    if (!mode) throw JobError(shown + " takes refuse, update or skip, not '" + value + "'");
    job.existing.mode = *mode;
}

// Every table, or a list: the one given replaces the other.
// Every table, or a list: the one given replaces the other (both given
// stay both, for CheckJob to refuse).
void CopyAllTables(const Job& from, Job& to) {
    // The list in to is dropped only when from asks for all tables and names none. A "no" in from
    // changes just the flag.
    to.allTables = from.allTables;
    if (from.allTables && from.tables.empty()) to.tables.clear();
}

// The counterpart of CopyAllTables: a list CUST copied onto a job for all tables leaves CUST with
// allTables off. When from has both, neither function undoes the other, so they can run in either
// order.
void CopyTables(const Job& from, Job& to) {
    to.tables = from.tables;
    if (!from.tables.empty() && !from.allTables) to.allTables = false;
}

}  // namespace

const std::vector<Key>& All() {
    using S = Shape;
    using P = Section;
    // Built at the first call and constant from then on, so pointers to its entries stay valid.
    // The entries are filled by position and must follow the field order of Key. The file key and
    // the option can differ, as "table" and "--tables" do. The lambdas capture nothing, which lets
    // them convert to function pointers.
    static const std::vector<Key> keys = {
        {"origin", "--origin", S::Value, P::Origin, true, "", ReadText<&Job::origin>, WriteText<&Job::origin>,
         CopyMember<&Job::origin>},
        {"origin-user", "--origin-user", S::Value, P::Origin, false, "", ReadText<&Job::originUser>,
         WriteText<&Job::originUser>, CopyMember<&Job::originUser>},
        {"origin-dialect", "--origin-dialect", S::Value, P::Origin, true, "", ReadDialect<&Job::originDialect>,
         WriteNumber<&Job::originDialect>, CopyMember<&Job::originDialect>},
        {"origin-charset", "--origin-charset", S::Value, P::Origin, true, "", ReadCharset<&Job::originCharset>,
         WriteText<&Job::originCharset>, CopyMember<&Job::originCharset>},
        {"origin-password-file", "--origin-password-file", S::Value, P::Origin, false, "",
         ReadText<&Job::originPasswordFile>, WriteText<&Job::originPasswordFile>,
         CopyMember<&Job::originPasswordFile>},
        {"destination", "--destination", S::Value, P::Destination, true, "", ReadText<&Job::destination>,
         WriteText<&Job::destination>, CopyMember<&Job::destination>},
        {"destination-user", "--destination-user", S::Value, P::Destination, false, "",
         ReadText<&Job::destinationUser>, WriteText<&Job::destinationUser>, CopyMember<&Job::destinationUser>},
        {"destination-dialect", "--destination-dialect", S::Value, P::Destination, true, "",
         ReadDialect<&Job::destinationDialect>, WriteNumber<&Job::destinationDialect>,
         CopyMember<&Job::destinationDialect>},
        {"destination-charset", "--destination-charset", S::Value, P::Destination, true, "",
         ReadCharset<&Job::destinationCharset>, WriteText<&Job::destinationCharset>,
         CopyMember<&Job::destinationCharset>},
        {"destination-password-file", "--destination-password-file", S::Value, P::Destination, false, "",
         ReadText<&Job::destinationPasswordFile>, WriteText<&Job::destinationPasswordFile>,
         CopyMember<&Job::destinationPasswordFile>},
        {"origin-table", "--origin-table", S::Value, P::Tables, false, "", ReadText<&Job::originTable>,
         WriteText<&Job::originTable>, CopyMember<&Job::originTable>},
        {"destination-table", "--destination-table", S::Value, P::Tables, false, "",
         ReadText<&Job::destinationTable>, WriteText<&Job::destinationTable>, CopyMember<&Job::destinationTable>},
        {"map", "--map", S::Map, P::Tables, false, "", ReadMap, WriteMaps, CopyMaps},
        {"key", "--key", S::List, P::Tables, false, "", ReadKeyField,
         [](const Job& job) { return job.existing.key; },
         [](const Job& from, Job& to) { to.existing.key = from.existing.key; }},
        {"all-tables", "--all-tables", S::Flag, P::Tables, false, "", ReadFlag<&Job::allTables>,
         WriteFlag<&Job::allTables>, CopyAllTables},
        {"table", "--tables", S::List, P::Tables, false, "", ReadTable, [](const Job& job) { return job.tables; },
         CopyTables},
        {"no-triggers", "--no-triggers", S::Flag, P::Options, false, "--keep-triggers", ReadFlag<&Job::noTriggers>,
         WriteFlag<&Job::noTriggers>, CopyMember<&Job::noTriggers>},
        {"clear", "--clear", S::Flag, P::Options, true, "--no-clear", ReadFlag<&Job::clear>, WriteFlag<&Job::clear>,
         CopyMember<&Job::clear>},
        {"existing", "--existing", S::Value, P::Options, true, "", ReadExisting,
         [](const Job& job) { return Values{data::WordOf(job.existing.mode)}; },
         [](const Job& from, Job& to) { to.existing.mode = from.existing.mode; }},
        {"errors", "--errors", S::Value, P::Options, false, "", ReadText<&Job::errorsFile>,
         WriteText<&Job::errorsFile>, CopyMember<&Job::errorsFile>},
    };
    return keys;
}

// The match is exact, letter case included; an unknown name gives null, which the caller must
// check.
const Key* ByName(std::string_view name) {
    for (const Key& k : All())
        if (k.name == name) return &k;
    return nullptr;
}

const Key* ByOption(std::string_view option) {
    // The empty test keeps an empty option from matching the first entry that has no off option.
    // "--clear" and "--no-clear" give the same entry, so a caller must compare with offOption to
    // tell them apart.
    for (const Key& k : All())
        if (k.option == option || (!k.offOption.empty() && k.offOption == option)) return &k;
    return nullptr;
}

bool ReadYesNo(const std::string& value, const std::string& shown) {
    if (value == "yes") return true;
    if (value == "no") return false;
    throw JobError(shown + " takes yes or no, not '" + value + "'");
}

std::vector<std::string> SplitNames(const std::string& value, const std::string& shown, std::string_view what) {
    std::vector<std::string> names;
    size_t from = 0;
    // The <= lets the loop run once more at the very end, so that an empty value, or the empty
    // name after the comma in "A,", is seen and refused.
    while (from <= value.size()) {
        // For the last name find gives npos, which min turns into the size. Otherwise comma + 1
        // would wrap to 0 and the loop would start over. With "A, B" the steps are comma 1, from
        // 2, then comma 4, from 5, which ends it.
        const size_t comma = std::min(value.find(',', from), value.size());
        const std::string name = data::TrimBlanks(value.substr(from, comma - from));
        if (name.empty())
            throw JobError(shown + " takes " + std::string(what) + " with no empty name, not '" + value + "'");
        names.push_back(name);
        from = comma + 1;
    }
    return names;
}

}  // namespace tolvane::jobs::keys
