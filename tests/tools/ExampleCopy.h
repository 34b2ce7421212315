#pragma once
// Firebird's example database for tests of the database copy: made once per
// test suite, with its rows and as its schema alone, and copied into each
// test's folder; tolvane-import run on it as a user runs it.

#include "CopiedDatabase.h"
#include "TerminalRun.h"
#include "TestSupport.h"

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tolvane::test {

// origin.fdb holds the example's rows, copy.fdb its schema and none.
class ExampleCopyFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempDir;
        CreateDatabaseFromScript(folder->File("employee.fdb"), ExampleDatabaseScript(true));
        CreateDatabaseFromScript(folder->File("empty.fdb"), ExampleDatabaseScript(false));
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        std::filesystem::copy_file(folder->File("employee.fdb"), dir.File("origin.fdb"));
        std::filesystem::copy_file(folder->File("empty.fdb"), dir.File("copy.fdb"));
    }

    struct Result {
        int status = -1;  // the exit status; -1 when ended by a signal
        std::string out, said;
    };
    // One run of tolvane-import with these arguments, its records of
    // switched-off triggers in the test's folder.
    Result RunTool(const std::vector<std::string>& args, TerminalRun::Options options = {}) {
        options.outputFile = dir.File("out.txt");
        options.environment.try_emplace("XDG_CONFIG_HOME", dir.File("config"));
        TerminalRun run(args, options);
        Result r;
        const int status = run.Finish();
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadText(dir.File("out.txt"));
        r.said = run.Output();
        return r;
    }
    // Every row of every table of the example and its triggers' states.
    static std::vector<Rows> Everything(TestDatabase& db) {
        std::vector<Rows> all;
        for (const std::string& table : ExampleTables()) all.push_back(TableRows(db, table));
        all.push_back({{TriggerStates(db)}});
        return all;
    }
    std::string RecordFolder() const { return dir.File("config") + "/tolvane/switched-off-triggers"; }
    // The records of switched-off triggers left in the test's folder.
    std::vector<std::string> Records() const {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(RecordFolder(), error)) files.push_back(e.path());
        return files;
    }

    static inline TempDir* folder = nullptr;
    TempDir dir;
};

}  // namespace tolvane::test
