#include "ImportCommand.h"

#include "Csv.h"
#include "Interruption.h"
#include "data/DataModule.h"
#include "data/common/Errors.h"
#include "data/common/ShownText.h"
#include "data/common/ShutdownSignals.h"
#include "data/database/TriggerSwitch.h"
#include "data/values/Charset.h"
#include "data/values/NameFolding.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>

namespace tolvane::tools {

const char* const kUsage =
    "usage: tolvane-import --origin DB --origin-table T --destination DB --destination-table T\n"
    "                      [--origin-user U] [--destination-user U]\n"
    "                      [--origin-dialect 1|2|3] [--destination-dialect 1|2|3]\n"
    "                      [--origin-charset CS] [--destination-charset CS]\n"
    "                      [--map DEST=ORIG]... [--clear] [--errors FILE] [--check]\n"
    "                      [--existing refuse|update|skip] [--key F1,F2,...]\n"
    "       tolvane-import --origin DB --destination DB (--all-tables | --tables T1,T2,...)\n"
    "                      [users, dialects, character sets as above]\n"
    "                      [--clear] [--no-triggers] [--errors FOLDER] [--check]\n"
    "                      [--existing refuse|update|skip]\n"
    "\n"
    "Copies every row of the origin table into the destination table, in one\n"
    "destination transaction. Fields pair by name (letter case ignored); --map\n"
    "pairs DEST with ORIG, or unpairs DEST when ORIG is empty. --clear empties the\n"
    "destination table first. A database is a file path or server:path.\n"
    "\n"
    "--existing says what becomes of an origin row whose key the destination\n"
    "already holds: refuse (the default) refuses it as the destination's unique\n"
    "key does; update writes the paired fields' values into the destination row,\n"
    "its other fields keeping theirs; skip leaves the destination row as it is.\n"
    "Rows are matched by the destination's primary key, or by the destination\n"
    "fields --key names (comma-separated), which must all be paired; NULL matches\n"
    "NULL. Without a key, update and skip stop before anything is read. The last\n"
    "line then names each count: \"50 rows imported: 48 inserted, 2 updated\".\n"
    "\n"
    "Texts travel in the character set CS of each side (the server's names: UTF8,\n"
    "WIN1252, ISO8859_1, NONE, ...); UTF8, the default, carries every character,\n"
    "and the server converts each column's own character set to and from it.\n"
    "Texts of columns without a character set (NONE, as in many legacy\n"
    "databases) are taken to be in the origin's CS: name the set they are\n"
    "written in (often WIN1252 or ISO8859_1) with --origin-charset; a row whose\n"
    "NONE text is not valid in it is refused, with the field named.\n"
    "\n"
    "Before importing, the pairing is checked against the two tables' declared\n"
    "columns: NOT NULL fields left unpaired (every row is refused), texts that may\n"
    "be cut, numbers that may overflow or lose decimals or digits, types that\n"
    "can't convert (an array into one of another shape, which is left out), NONE\n"
    "texts going into a field of a character set. The findings are printed on\n"
    "standard error and the import goes on. --check prints them on standard\n"
    "output and imports nothing: exit status 0 when there are none, 1 otherwise.\n"
    "\n"
    "Passwords come from TOLVANE_ORIGIN_PASSWORD and TOLVANE_DESTINATION_PASSWORD,\n"
    "or are asked for on the terminal when a user is given.\n"
    "\n"
    "Rows the destination refuses are written as CSV to FILE (standard error\n"
    "without --errors), in UTF-8, in the origin's order (the main window's errors\n"
    "list shows the most recent first), with the origin's columns and a last\n"
    "column \"error\" that holds the reason the row was refused (named error_2,\n"
    "error_3, ... instead when the origin has a column of that name). Standard\n"
    "error then gets one line per distinct reason with the number of rows it\n"
    "refused, the most frequent first.\n"
    "\n"
    "--all-tables copies every origin table that has a destination table of the\n"
    "same name (--tables only those named), in the order the destination's foreign\n"
    "keys need, all in one destination transaction: a failure or a signal leaves\n"
    "the destination as it was, the emptying of --clear included (children are\n"
    "emptied before their parents). Rows refused by a foreign key are tried again\n"
    "until no more can be stored; a cycle of foreign keys is broken at a nullable\n"
    "field, set once every table is in. After the commit the destination's\n"
    "generators are moved forward to the origin's values and identity columns'\n"
    "to their highest values, never backwards. --no-triggers switches the\n"
    "destination tables' triggers off for the run (and back on, trying again for\n"
    "up to 15 s when the destination can't be reached). An origin that is the\n"
    "destination, under whatever name, is refused. Refused rows go to one CSV\n"
    "per table in FOLDER (TABLE.csv). --existing matches each table's rows by its\n"
    "primary key: a chosen table without one stops the run before anything is\n"
    "read. Standard output: \"TABLE: N rows imported, R refused\" per table (with\n"
    "update or skip \"TABLE: N rows imported: I inserted, U updated, R refused\"),\n"
    "then the total's line, as for one table.\n"
    "\n"
    "Exit status: 0 every row stored, 1 some rows refused, 2 the import failed\n"
    "(nothing of it is stored) or the arguments are wrong, 130 or 143 the run was\n"
    "ended by SIGINT or SIGTERM (nothing of it is stored).\n";

namespace {

int ParseDialect(const std::string& option, const std::string& value) {
    if (value == "1" || value == "2" || value == "3") return value[0] - '0';
    throw UsageError(option + " must be 1, 2 or 3, not '" + value + "'");
}

std::string ParseCharset(const std::string& option, const std::string& value) {
    if (const data::CharsetInfo* c = data::FindCharset(value)) return std::string(c->name);
    std::string names;
    for (const std::string& n : data::CommonCharsetNames()) names += n + ", ";
    throw UsageError(option + ": unknown character set '" + value + "' (the server's names: " + names + "...)");
}

std::vector<std::string> Params(const std::optional<std::string>& user, const std::optional<std::string>& password) {
    std::vector<std::string> params;
    if (user) params.push_back("USER_NAME=" + *user);
    if (password) params.push_back("PASSWORD=" + *password);
    return params;
}

int FindByName(const std::vector<data::FieldDef>& fields, const std::string& name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (data::SameName(fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

// "A,B,C" as its names, the blanks around each trimmed; an empty name is
// refused with `refusal`.
std::vector<std::string> NameList(const std::string& value, const std::string& refusal) {
    std::vector<std::string> names;
    size_t from = 0;
    while (from <= value.size()) {
        const size_t comma = std::min(value.find(',', from), value.size());
        const std::string name = data::TrimBlanks(value.substr(from, comma - from));
        if (name.empty()) throw UsageError(refusal);
        names.push_back(name);
        from = comma + 1;
    }
    return names;
}

// Two --map for one destination field would leave it to their order which
// one counts: refused, unless they say the same.
void AddMap(std::vector<std::pair<std::string, std::string>>& maps, const std::string& dest, const std::string& orig) {
    for (const auto& [otherDest, otherOrig] : maps) {
        if (!data::SameName(otherDest, dest)) continue;
        const bool same = otherOrig.empty() ? orig.empty() : !orig.empty() && data::SameName(otherOrig, orig);
        if (same) return;
        throw UsageError("--map pairs the destination field " + otherDest + " twice, with '" + otherOrig + "' and with '" +
                         orig + "': give one --map for it");
    }
    maps.emplace_back(dest, orig);
}

}  // namespace

ImportOptions ParseArguments(const std::vector<std::string>& args) {
    ImportOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        }
        if (a == "--clear") {
            o.clear = true;
            continue;
        }
        if (a == "--check") {
            o.checkOnly = true;
            continue;
        }
        if (a == "--all-tables") {
            o.allTables = true;
            continue;
        }
        if (a == "--no-triggers") {
            o.noTriggers = true;
            continue;
        }
        if (a.rfind("--", 0) != 0) throw UsageError("unexpected argument '" + a + "'");
        if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
        const std::string& v = args[++i];
        if (a == "--origin") o.origin = v;
        else if (a == "--origin-table") o.originTable = v;
        else if (a == "--destination") o.destination = v;
        else if (a == "--destination-table") o.destinationTable = v;
        else if (a == "--origin-user") o.originUser = v;
        else if (a == "--destination-user") o.destinationUser = v;
        else if (a == "--origin-dialect") o.originDialect = ParseDialect(a, v);
        else if (a == "--destination-dialect") o.destinationDialect = ParseDialect(a, v);
        else if (a == "--origin-charset") o.originCharset = ParseCharset(a, v);
        else if (a == "--destination-charset") o.destinationCharset = ParseCharset(a, v);
        else if (a == "--errors") o.errorsFile = v;
        else if (a == "--existing") {
            const auto mode = data::ExistingRowsFromWord(v);
            if (!mode) throw UsageError("--existing takes refuse, update or skip, not '" + v + "'");
            o.existing.mode = *mode;
        } else if (a == "--key") {
            o.existing.key = NameList(v, "--key takes F1,F2,... with no empty name, not '" + v + "'");
        } else if (a == "--tables") {
            o.tables = NameList(v, "--tables takes T1,T2,... with no empty name, not '" + v + "'");
        }
        else if (a == "--map") {
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError("--map takes DEST=ORIG, not '" + v + "'");
            AddMap(o.maps, v.substr(0, eq), v.substr(eq + 1));
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    if (o.allTables && !o.tables.empty()) throw UsageError("give --all-tables or --tables, not both");
    if (o.CopiesDatabase()) {
        if (!o.originTable.empty() || !o.destinationTable.empty())
            throw UsageError(std::string(o.allTables ? "--all-tables" : "--tables") +
                             " copies whole tables: leave out --origin-table and --destination-table");
        if (!o.maps.empty()) throw UsageError("--map pairs the fields of one table: it can't go with a database copy");
        if (!o.existing.key.empty())
            throw UsageError("--key names fields of one table: the database copy matches each table's rows by its "
                             "primary key");
        for (auto [value, name] : {std::pair{&o.origin, "--origin"}, {&o.destination, "--destination"}})
            if (value->empty()) throw UsageError(std::string(name) + " is required");
        return o;
    }
    if (o.noTriggers) throw UsageError("--no-triggers goes with --all-tables or --tables");
    for (auto [value, name] : {std::pair{&o.origin, "--origin"}, {&o.originTable, "--origin-table"},
                               {&o.destination, "--destination"}, {&o.destinationTable, "--destination-table"}})
        if (value->empty()) throw UsageError(std::string(name) + " is required");
    if (!o.existing.key.empty() && o.existing.mode == data::ExistingRows::Refuse)
        throw UsageError("--key matches existing rows for --existing update or skip; without them rows are not matched");
    return o;
}

std::vector<std::string> BuildMapping(const std::vector<data::FieldDef>& originFields,
                                      const std::vector<data::FieldDef>& destinationFields,
                                      const std::vector<std::pair<std::string, std::string>>& maps) {
    std::vector<std::string> paired(destinationFields.size());
    for (size_t i = 0; i < destinationFields.size(); ++i) {
        const int j = FindByName(originFields, destinationFields[i].name);
        if (j >= 0) paired[i] = originFields[static_cast<size_t>(j)].name;
    }
    for (const auto& [dest, orig] : maps) {
        const int i = FindByName(destinationFields, dest);
        if (i < 0) throw UsageError("--map " + dest + "=" + orig + ": the destination table has no field " + dest);
        if (orig.empty()) {
            paired[static_cast<size_t>(i)].clear();
            continue;
        }
        const int j = FindByName(originFields, orig);
        if (j < 0) throw UsageError("--map " + dest + "=" + orig + ": the origin table has no field " + orig);
        paired[static_cast<size_t>(i)] = originFields[static_cast<size_t>(j)].name;
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < destinationFields.size(); ++i)
        if (!paired[i].empty()) lines.push_back(destinationFields[i].name + "=" + paired[i]);
    return lines;
}

std::string CountLine(data::ExistingRows mode, const data::ImportTally& t) {
    std::string line = std::to_string(t.stored) + " rows imported";
    if (mode == data::ExistingRows::Refuse) return line;
    line += ": " + std::to_string(t.inserted) + " inserted, ";
    line += mode == data::ExistingRows::Update ? std::to_string(t.updated) + " updated"
                                                : std::to_string(t.skipped) + " skipped";
    if (t.refused > 0) line += ", " + std::to_string(t.refused) + " refused";
    return line;
}

std::vector<std::pair<std::string, long long>> SummariseRefusals(const std::vector<data::RowRefusal>& refusals) {
    std::vector<std::pair<std::string, long long>> counts;
    for (const data::RowRefusal& r : refusals) {
        const std::string reason = r.message.substr(0, r.message.find('\n'));
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == reason; });
        if (it == counts.end())
            counts.emplace_back(reason, 1);
        else
            ++it->second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

std::string ResolveTableName(const std::vector<std::string>& tables, const std::string& name, const char* side) {
    try {
        return data::TableNamed(tables, name, side);
    } catch (const data::DataError& e) {
        throw UsageError(e.what());
    }
}

// The result tables hold the most recent refusal first: the CSV takes the
// origin's order.
void WriteRefusedRows(data::DataSet& rows, const std::vector<std::string>& reasons, std::ofstream* file,
                      const std::string& fileName, std::ostream& err) {
    std::ostream& to = file ? static_cast<std::ostream&>(*file) : err;
    errno = 0;
    WriteCsv(rows, to, &reasons, RowOrder::LastToFirst);
    to.flush();
    if (file && to.good()) file->close();
    if (!to.good()) {
        const std::string why = errno ? std::strerror(errno) : "write failed";
        throw ErrorsNotWritten("the refused rows could not be written to " +
                               (file ? fileName : std::string("standard error")) + ": " + why +
                               "; nothing of the import is stored");
    }
}

void InterruptibleProgress::StepIt() {
    Interruption().ThrowIfRaised();
    shown_.StepIt();
}

namespace {

// Ends the data module's part in the interruption before it goes.
struct InterruptionScope {
    explicit InterruptionScope(data::TDataModuleMain& dm) { Interruption().Begin(&dm); }
    ~InterruptionScope() { Interruption().Begin(nullptr); }
    InterruptionScope(const InterruptionScope&) = delete;
    InterruptionScope& operator=(const InterruptionScope&) = delete;
};

}  // namespace

int ReportFailure(std::ostream& err, std::string_view message, bool cleared) {
    // A run that fails after a signal asked it to end failed because of it
    // (or at least rolled back because of it): the signal is what is told.
    if (const int signal = Interruption().Signal()) {
        PrintError(err, RunInterruption::Describe(signal) + ": the import was cancelled and rolled back" +
                            (cleared ? " (an emptying of the destination table already done stays)" : "") +
                            "; nothing of it is stored");
        return data::ShutdownSignals::ExitStatusFor(signal);
    }
    PrintError(err, message);
    return kFailed;
}

void PrintError(std::ostream& err, std::string_view message) {
    err << "tolvane-import: " << data::EscapeControls(message, /*keepLineBreaks=*/true) << "\n";
    err.flush();
}

void PointConnections(const ImportOptions& o, const Passwords& passwords, data::Connection& origin,
                      data::Connection& destination) {
    origin.SetDatabaseName(o.origin);
    origin.SetParams(Params(o.originUser, passwords.origin));
    origin.SetSQLDialect(o.originDialect);
    origin.SetCharacterSet(o.originCharset);
    destination.SetDatabaseName(o.destination);
    destination.SetParams(Params(o.destinationUser, passwords.destination));
    destination.SetSQLDialect(o.destinationDialect);
    destination.SetCharacterSet(o.destinationCharset);
}

std::string TriggerRecordFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string base = config && *config ? config : std::string(home ? home : "") + "/.config";
    return base + "/tolvane/switched-off-triggers";
}

void RestoreTriggersLeftOff(std::initializer_list<data::Connection*> connected, std::ostream& err) {
    const std::string folder = TriggerRecordFolder();
    for (data::Connection* database : connected)
        for (const data::TriggerRestore& r : data::RestoreTriggersOf(*database, folder))
            PrintError(err, data::DescribeRestore(r));
    for (const data::TriggerRestore& r : data::ListSwitchedOffTriggers(folder))
        PrintError(err, r.failure.empty() ? data::DescribeStillOff(r) : data::DescribeRestore(r));
}

int RunImport(const ImportOptions& o, const Passwords& passwords, std::ostream& out, std::ostream& err,
              data::ProgressSink& progress) {
    std::ofstream errorsFile;
    if (o.errorsFile && !o.checkOnly) {
        errorsFile.open(*o.errorsFile, std::ios::binary | std::ios::trunc);
        if (!errorsFile) {
            PrintError(err, "can't write the errors file " + *o.errorsFile);
            return kFailed;
        }
    }
    try {
        // Until the import begins, a signal ends the program at once: nothing
        // before it changes anything.
        data::TDataModuleMain dm;
        PointConnections(o, passwords, dm.IBDatabaseOrigen, dm.IBDatabaseDestino);
        dm.IBDatabaseOrigen.ConnectDatabase();
        dm.IBDatabaseDestino.ConnectDatabase();
        RestoreTriggersLeftOff({&dm.IBDatabaseDestino, &dm.IBDatabaseOrigen}, err);

        const std::string originTable = ResolveTableName(dm.IBDatabaseOrigen.ListUserTables(), o.originTable, "origin");
        const std::string destinationTable =
            ResolveTableName(dm.IBDatabaseDestino.ListUserTables(), o.destinationTable, "destination");

        // The browse tables give the fields to pair, as in the main window;
        // the refused rows take the origin browse table's columns.
        dm.IBTableOrigen.SetTableName(originTable);
        dm.IBTableOrigen.OpenTable();
        dm.IBTableDestino.SetTableName(destinationTable);
        dm.IBTableDestino.OpenTable();
        const std::vector<std::string> mapping =
            BuildMapping(dm.IBTableOrigen.Fields(), dm.IBTableDestino.Fields(), o.maps);
        // A key that can't match rows ends the run here, before --check too:
        // it is a wrong argument as much as a finding.
        dm.ImportExistingRows = o.existing;
        if (o.existing.mode != data::ExistingRows::Refuse) {
            std::vector<std::string> fields, paired;
            for (const data::FieldDef& f : dm.IBTableDestino.Fields()) {
                if (f.readOnly) continue;
                fields.push_back(f.name);
                if (data::MappedOriginField(mapping, f.name)) paired.push_back(f.name);
            }
            data::MatchKey(o.existing, dm.IBTableDestino.PrimaryKey(), fields, paired);
        }
        dm.IBTableOrigen.CloseTable();
        dm.IBTableDestino.CloseTable();

        const std::vector<data::MappingFinding> findings =
            dm.CheckImportMapping(originTable, destinationTable, mapping, o.existing);
        if (o.checkOnly) {
            for (const data::MappingFinding& f : findings) out << data::EscapeControls(f.message, false) << "\n";
            out.flush();
            return findings.empty() ? kAllStored : kSomeRefused;
        }
        for (const data::MappingFinding& f : findings) PrintError(err, "check: " + f.message);
        err.flush();

        const InterruptionScope signalsCancel(dm);
        dm.BeforeImportCommit = [&] {
            Interruption().ThrowIfRaised();
            if (dm.ResultadoTable.Active()) {
                std::vector<std::string> reasons;
                for (const data::RowRefusal& r : dm.Refusals) reasons.push_back(r.message);
                WriteRefusedRows(dm.ResultadoTable, reasons, o.errorsFile ? &errorsFile : nullptr,
                                 o.errorsFile.value_or(""), err);
            }
            Interruption().CommitBegins();
        };
        InterruptibleProgress interruptible(progress);
        dm.ImportTable(originTable, destinationTable, o.clear, mapping, interruptible);
        if (dm.ResultadoTable.Active()) {
            for (const auto& [reason, count] : SummariseRefusals(dm.Refusals))
                PrintError(err, std::to_string(count) + (count == 1 ? " row" : " rows") + " refused: " + reason);
            err.flush();
        }
        out << CountLine(o.existing.mode, dm.LastImport) << "\n";
        out.flush();
        if (const int signal = Interruption().Signal()) {
            PrintError(err, RunInterruption::Describe(signal) + " after the import was stored");
            return data::ShutdownSignals::ExitStatusFor(signal);
        }
        return dm.ResultadoTable.Active() ? kSomeRefused : kAllStored;
    } catch (const std::exception& e) {
        // Wrong names, the data layer's refusals and the server's errors alike.
        return ReportFailure(err, e.what(), o.clear);
    }
}

}  // namespace tolvane::tools
