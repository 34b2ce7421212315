#include "ImportCommand.h"

#include "Csv.h"
#include "data/DataModule.h"
#include "data/Errors.h"
#include "data/ShownText.h"

#include <fstream>
#include <ostream>

namespace tolvane::tools {

const char* const kUsage =
    "usage: tolvane-import --origin DB --origin-table T --destination DB --destination-table T\n"
    "                      [--origin-user U] [--destination-user U]\n"
    "                      [--origin-dialect 1|2|3] [--destination-dialect 1|2|3]\n"
    "                      [--map DEST=ORIG]... [--clear] [--errors FILE]\n"
    "\n"
    "Copies every row of the origin table into the destination table, in one\n"
    "destination transaction. Fields pair by name (letter case ignored); --map\n"
    "pairs DEST with ORIG, or unpairs DEST when ORIG is empty. --clear empties the\n"
    "destination table first. A database is a file path or server:path.\n"
    "\n"
    "Passwords come from TOLVANE_ORIGIN_PASSWORD and TOLVANE_DESTINATION_PASSWORD,\n"
    "or are asked for on the terminal when a user is given.\n"
    "\n"
    "Rows the destination refuses are written as CSV to FILE (standard error\n"
    "without --errors). Exit status: 0 every row stored, 1 some rows refused,\n"
    "2 the import failed (nothing of it is stored) or the arguments are wrong.\n";

namespace {

int ParseDialect(const std::string& option, const std::string& value) {
    if (value == "1" || value == "2" || value == "3") return value[0] - '0';
    throw UsageError(option + " must be 1, 2 or 3, not '" + value + "'");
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
        else if (a == "--errors") o.errorsFile = v;
        else if (a == "--map") {
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError("--map takes DEST=ORIG, not '" + v + "'");
            AddMap(o.maps, v.substr(0, eq), v.substr(eq + 1));
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    for (auto [value, name] : {std::pair{&o.origin, "--origin"}, {&o.originTable, "--origin-table"},
                               {&o.destination, "--destination"}, {&o.destinationTable, "--destination-table"}})
        if (value->empty()) throw UsageError(std::string(name) + " is required");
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

std::string ResolveTableName(const std::vector<std::string>& tables, const std::string& name, const char* side) {
    for (const std::string& t : tables)
        if (t == name) return t;
    std::vector<std::string> alike;
    for (const std::string& t : tables)
        if (data::SameName(t, name)) alike.push_back(t);
    if (alike.size() == 1) return alike[0];
    if (alike.empty()) throw UsageError(std::string("the ") + side + " database has no table " + name);
    throw UsageError(std::string("the ") + side + " database has several tables named like " + name +
                     "; give the name with its exact letter case");
}

void PrintError(std::ostream& err, std::string_view message) {
    err << "tolvane-import: " << data::EscapeControls(message, /*keepLineBreaks=*/true) << "\n";
    err.flush();
}

int RunImport(const ImportOptions& o, const Passwords& passwords, std::ostream& out, std::ostream& err,
              data::ProgressSink& progress) {
    std::ofstream errorsFile;
    if (o.errorsFile) {
        errorsFile.open(*o.errorsFile, std::ios::binary | std::ios::trunc);
        if (!errorsFile) {
            PrintError(err, "can't write the errors file " + *o.errorsFile);
            return kFailed;
        }
    }
    try {
        data::TDataModuleMain dm;
        dm.IBDatabaseOrigen.SetDatabaseName(o.origin);
        dm.IBDatabaseOrigen.SetParams(Params(o.originUser, passwords.origin));
        dm.IBDatabaseOrigen.SetSQLDialect(o.originDialect);
        dm.IBDatabaseDestino.SetDatabaseName(o.destination);
        dm.IBDatabaseDestino.SetParams(Params(o.destinationUser, passwords.destination));
        dm.IBDatabaseDestino.SetSQLDialect(o.destinationDialect);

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
        dm.IBTableOrigen.CloseTable();
        dm.IBTableDestino.CloseTable();

        const int stored = dm.ImportTable(originTable, destinationTable, o.clear, mapping, progress);
        if (dm.ResultadoTable.Active()) {
            WriteCsv(dm.ResultadoTable, o.errorsFile ? static_cast<std::ostream&>(errorsFile) : err);
            err.flush();
        }
        out << stored << " rows imported\n";
        out.flush();
        return dm.ResultadoTable.Active() ? kSomeRefused : kAllStored;
    } catch (const UsageError& e) {
        PrintError(err, e.what());
    } catch (const data::DataError& e) {
        PrintError(err, e.what());
    } catch (const std::exception& e) {
        PrintError(err, e.what());
    }
    return kFailed;
}

}  // namespace tolvane::tools
