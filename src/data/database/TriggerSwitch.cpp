#include "data/database/TriggerSwitch.h"

#include "data/catalogue/DatabaseCatalogue.h"
#include "data/client/CatalogueQuery.h"
#include "data/client/Statement.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/values/SqlNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tolvane::data {
namespace {

constexpr const char* kRecordHeader = "tolvane switched-off triggers 1";

// Values are written one a line: backslash, newline and tab escaped.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

std::string UserOf(const Connection& database) {
    for (const std::string& p : database.Params()) {
        const size_t eq = p.find('=');
        std::string key = ToUpperAscii(TrimBlanks(p.substr(0, eq)));
        if (key.rfind("ISC_DPB_", 0) == 0) key = key.substr(8);
        if (key == "USER_NAME" && eq != std::string::npos) return p.substr(eq + 1);
    }
    return {};
}

// Switches the named triggers on or off in a transaction of its own.
void SetActive(Connection& database, const std::vector<std::string>& triggers, bool active) {
    if (triggers.empty()) return;
    Transaction transaction("TriggerSwitch", &database);
    transaction.BeginTransaction();
    try {
        for (const std::string& trigger : triggers) {
            Statement alter;
            alter.Prepare(database.Handle(), transaction.Handle(),
                          "alter trigger " + WriteName(trigger, database.SQLDialect()) +
                              (active ? " active" : " inactive"),
                          database.SQLDialect());
            alter.Execute(transaction.Handle());
        }
        transaction.CommitTransaction();
    } catch (...) {
        transaction.DeactivateTransaction();
        throw;
    }
}

// The folder and those above it, private to the user as the config folder is.
void MakeFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw DataError("can't make the folder " + folder + ": " + error.message());
    chmod(folder.c_str(), 0700);
}

struct Record {
    std::string database, user, charset;
    int dialect = 3;
    std::vector<std::string> triggers;
};

Record ParseRecord(const std::string& text) {
    Record r;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string key = line.substr(0, tab), value = Unescape(line.substr(tab + 1));
        if (key == "database") r.database = value;
        else if (key == "user") r.user = value;
        else if (key == "charset") r.charset = value;
        else if (key == "dialect") r.dialect = std::atoi(value.c_str());
        else if (key == "trigger") r.triggers.push_back(value);
    }
    return r;
}

}  // namespace

TriggerSwitch::TriggerSwitch(Connection& database, const std::vector<std::string>& tables,
                             const std::string& recordFolder)
    : database_(database) {
    std::vector<std::string> active;
    for (const TableTrigger& t : ReadTableTriggers(database))
        if (t.active && std::find(tables.begin(), tables.end(), t.table) != tables.end()) active.push_back(t.name);
    if (active.empty()) return;

    MakeFolder(recordFolder);
    static std::atomic<int> serial{0};
    recordPath_ = recordFolder + "/triggers-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".txt";
    recordFd_ = open(recordPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (recordFd_ < 0) throw DataError("can't write the trigger record " + recordPath_ + ": " + std::strerror(errno));
    flock(recordFd_, LOCK_EX);
    std::string text = std::string(kRecordHeader) + "\n";
    text += "database\t" + Escape(database.DatabaseName()) + "\n";
    text += "user\t" + Escape(UserOf(database)) + "\n";
    text += "charset\t" + Escape(database.CharacterSet()) + "\n";
    text += "dialect\t" + std::to_string(database.SQLDialect()) + "\n";
    for (const std::string& t : active) text += "trigger\t" + Escape(t) + "\n";
    const bool written = write(recordFd_, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         fsync(recordFd_) == 0;
    if (!written) {
        const std::string why = std::strerror(errno);
        unlink(recordPath_.c_str());
        close(recordFd_);
        throw DataError("can't write the trigger record " + recordPath_ + ": " + why);
    }
    try {
        SetActive(database, active, false);
    } catch (...) {
        unlink(recordPath_.c_str());
        close(recordFd_);
        throw;
    }
    switchedOff_ = std::move(active);
}

TriggerSwitch::~TriggerSwitch() {
    try {
        SwitchBackOn();
    } catch (...) {
        // The record stays: the next start switches them back on.
    }
    if (recordFd_ >= 0) close(recordFd_);
}

void TriggerSwitch::SwitchBackOn() {
    if (switchedOff_.empty()) return;
    SetActive(database_, switchedOff_, true);
    switchedOff_.clear();
    unlink(recordPath_.c_str());
    close(recordFd_);
    recordFd_ = -1;
}

std::vector<TriggerRestore> RestoreSwitchedOffTriggers(const std::string& recordFolder,
                                                       const PasswordLookup& password) {
    std::vector<TriggerRestore> restores;
    DIR* dir = opendir(recordFolder.c_str());
    if (!dir) return restores;
    std::vector<std::string> files;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("triggers-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt")
            files.push_back(recordFolder + "/" + name);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());

    for (const std::string& file : files) {
        const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {  // a living run holds it
            close(fd);
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const Record record = ParseRecord(text.str());
        TriggerRestore restore{record.database, {}, {}};
        try {
            if (!record.triggers.empty()) {
                Connection database("TriggerRestore");
                database.SetDatabaseName(record.database);
                std::vector<std::string> params;
                if (!record.user.empty()) {
                    params.push_back("USER_NAME=" + record.user);
                    if (password)
                        if (const auto p = password(record.database, record.user)) params.push_back("PASSWORD=" + *p);
                }
                database.SetParams(params);
                if (!record.charset.empty()) database.SetCharacterSet(record.charset);
                database.SetSQLDialect(record.dialect > 0 ? record.dialect : 3);
                database.ConnectDatabase();
                // A trigger dropped since needs nothing.
                std::vector<std::string> existing;
                for (const TableTrigger& t : ReadTableTriggers(database))
                    if (std::find(record.triggers.begin(), record.triggers.end(), t.name) != record.triggers.end())
                        existing.push_back(t.name);
                SetActive(database, existing, true);
                database.DisconnectDatabase();
                restore.triggers = existing;
            }
            unlink(file.c_str());
        } catch (const std::exception& e) {
            restore.failure = e.what();
        }
        close(fd);
        restores.push_back(std::move(restore));
    }
    return restores;
}

std::string DescribeRestore(const TriggerRestore& restore) {
    if (!restore.failure.empty())
        return "triggers a run left switched off in " + restore.database +
               " could not be switched back on yet: " + restore.failure;
    std::string names;
    for (const std::string& t : restore.triggers) names += (names.empty() ? "" : ", ") + t;
    return "triggers a run left switched off were switched back on in " + restore.database + ": " +
           (names.empty() ? "(none left)" : names);
}

}  // namespace tolvane::data
