// tolvane-import --job and --save-job as a user runs them: real processes
// over real databases, the results compared with the engine.
#include "TestSupport.h"
#include "ToolRun.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace tolvane::test;
using Rows = std::vector<std::vector<std::string>>;
using Args = std::vector<std::string>;

namespace {

// The CSV files of a folder by name, or a file's text under its own name.
std::map<std::string, std::string> WrittenAt(const std::string& path) {
    std::map<std::string, std::string> files;
    if (std::filesystem::is_directory(path))
        for (const auto& entry : std::filesystem::directory_iterator(path))
            files[entry.path().filename().string()] = ReadText(entry.path().string());
    else if (std::filesystem::exists(path))
        files[path] = ReadText(path);
    return files;
}

// The origin with 120 clients, of which the destination's CHECK refuses two;
// for a database copy a parent and a child table besides.
class JobCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        origin = std::make_unique<TestDatabase>(dir, "origen.fdb");
        destination = std::make_unique<TestDatabase>(dir, "destino.fdb");
        origin->Execute({"create table CLIENTES (ID integer not null primary key, NOMBRE varchar(30), "
                         "SALDO numeric(12,2))",
                         "execute block as declare i integer = 1; begin while (i <= 120) do begin "
                         "insert into CLIENTES values (:i, 'Cliente ' || :i, iif(:i in (37, 84), -1, :i)); "
                         "i = i + 1; end end"});
        destination->Execute({"create table CLIENTES (ID integer not null primary key, NOMBRE varchar(30), "
                              "SALDO numeric(12,2) check (SALDO >= 0))"});
        for (TestDatabase* db : {origin.get(), destination.get()})
            db->Execute({"create table PADRE (ID integer not null primary key)",
                         "create table HIJO (ID integer not null primary key, PADRE integer references PADRE (ID))"});
        origin->Execute({"insert into PADRE values (1)", "insert into PADRE values (2)",
                         "insert into HIJO values (1, 1)", "insert into HIJO values (2, 2)"});
        origin->Release();
        destination->Release();
        env["XDG_CONFIG_HOME"] = dir.File("config");
    }
    Args TableArgs(Args extra = {}) {
        return Joined({"--origin", origin->Path(), "--origin-table", "CLIENTES", "--destination", destination->Path(),
                       "--destination-table", "CLIENTES"},
                      extra);
    }
    Args CopyArgs(Args extra = {}) {
        return Joined({"--origin", origin->Path(), "--destination", destination->Path(), "--all-tables"}, extra);
    }
    RunResult Run(const Args& args) { return RunTool(dir, args, env); }
    Rows DestinationRows() {
        Rows rows = destination->Query("select ID, NOMBRE, SALDO from CLIENTES order by ID");
        for (auto& row : destination->Query("select ID, PADRE from HIJO order by ID")) rows.push_back(row);
        destination->Release();
        return rows;
    }
    void EmptyDestination() {
        destination->Execute({"delete from HIJO", "delete from PADRE", "delete from CLIENTES"});
        destination->Release();
    }
    // Every byte of both database files: opening one at all changes them.
    std::string Databases() { return ReadText(origin->Path()) + ReadText(destination->Path()); }

    TempDir dir;
    std::unique_ptr<TestDatabase> origin, destination;
    ToolEnvironment env;
};

// A job saved by --save-job and run by --job gives what the command line
// written out gives: the same exit status, output, errors, rows and CSV.
TEST_F(JobCommandTest, ASavedJobRunsAsTheCommandLineWrittenOut) {
    struct Case {
        const char* name;
        Args args;
        std::string errors;  // a file, or for a database copy a folder
    } cases[] = {
        {"a table import", TableArgs({"--map", "NOMBRE=", "--existing", "update", "--errors", dir.File("t.csv")}),
         dir.File("t.csv")},
        {"a database copy", CopyArgs({"--clear", "--no-triggers", "--errors", dir.File("copy-errors")}),
         dir.File("copy-errors")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyDestination();
        const RunResult written = Run(c.args);
        const Rows writtenRows = DestinationRows();
        const auto writtenErrors = WrittenAt(c.errors);
        EXPECT_EQ(written.exitCode, 1) << written.err;
        EXPECT_EQ(writtenErrors.size(), 1u);
        std::filesystem::remove_all(c.errors);
        EmptyDestination();

        const std::string job = dir.File("saved.job");
        const RunResult saved = Run(Joined(c.args, {"--save-job", job}));
        EXPECT_EQ(saved.exitCode, 0) << saved.err;
        EXPECT_EQ(saved.out + saved.err, "");
        EXPECT_EQ(DestinationRows(), Rows{}) << "the save ran the job";
        EXPECT_FALSE(std::filesystem::exists(c.errors));
        EXPECT_EQ(ReadText(job).rfind("tolvane-job 1\n", 0), 0u) << ReadText(job);

        const RunResult ran = Run({"--job", job});
        EXPECT_EQ(ran.exitCode, written.exitCode);
        EXPECT_EQ(ran.out, written.out);
        EXPECT_EQ(ran.err, written.err);
        EXPECT_EQ(DestinationRows(), writtenRows);
        EXPECT_EQ(WrittenAt(c.errors), writtenErrors);
    }
}

// Options beside --job replace the job's: here its emptying is switched off
// and its refused rows go elsewhere for one run.
TEST_F(JobCommandTest, OptionsBesideTheJobOverrideIt) {
    const std::string job = dir.File("refresh.job");
    ASSERT_EQ(Run(TableArgs({"--clear", "--errors", dir.File("a.csv"), "--save-job", job})).exitCode, 0);
    destination->Execute({"insert into CLIENTES values (1, 'viejo', 5)", "insert into CLIENTES values (2, 'viejo', 5)"});
    destination->Release();

    RunResult r = Run({"--job", job, "--no-clear", "--errors", dir.File("b.csv")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(LastLine(r.out), "116 rows imported");
    EXPECT_EQ(destination->Scalar("select count(*) from CLIENTES where NOMBRE = 'viejo'"), "2");
    destination->Release();
    EXPECT_NE(ReadText(dir.File("b.csv")).find("violation of PRIMARY or UNIQUE KEY"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.csv")));

    r = Run({"--job", job});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(LastLine(r.out), "118 rows imported");
    EXPECT_EQ(destination->Scalar("select count(*) from CLIENTES where NOMBRE = 'viejo'"), "0");
    destination->Release();
    EXPECT_TRUE(std::filesystem::exists(dir.File("a.csv")));

    // The job itself stays as it was saved.
    EXPECT_NE(ReadText(job).find("\nclear yes\n"), std::string::npos) << ReadText(job);
}

// A job that can't run is told in one line, with exit status 2, before
// either database is opened.
TEST_F(JobCommandTest, ABadJobIsOneMessageAndNothingIsRead) {
    const std::string head = "tolvane-job 1\norigin " + origin->Path() + "\ndestination " + destination->Path() + "\n";
    const std::string pair = "origin-table CLIENTES\ndestination-table CLIENTES\n";
    const std::string open = dir.File("open.pass");
    std::ofstream(open) << "s3cret\n";
    chmod(open.c_str(), 0644);
    const std::string job = dir.File("bad.job");
    struct Case {
        const char* name;
        std::string text;  // of the job file; none: there is none
        Args besides;
        std::string said;
    } cases[] = {
        {"an unknown key", head + pair + "colour red\n", {}, job + ", line 6: unknown key 'colour'"},
        {"a bad value", head + "origin-dialect 4\n" + pair, {}, job + ", line 4: origin-dialect must be 1, 2 or 3, not '4'"},
        {"a missing database", "tolvane-job 1\norigin " + origin->Path() + "\n" + pair, {},
         job + ": the line 'destination ...' is missing"},
        {"a newer version", "tolvane-job 2\n" + head.substr(14) + pair + "colour red\n", {},
         job + " is a job of format 2, saved by a newer Tolvane: this one reads format 1 and older"},
        {"an option that makes it wrong", head + pair, {"--all-tables"},
         job + ": all-tables copies whole tables: leave out origin-table and destination-table"},
        {"no job there", "", {}, "can't read the job " + job + ": No such file or directory"},
        {"a password file open to others", head + pair + "origin-password-file " + open + "\n", {},
         "the password file " + open + " is open to others (mode 0644): it must be closed to everyone but you "
         "(chmod 600 " + open + ")"},
    };
    const std::string before = Databases();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(job);
        if (!c.text.empty()) std::ofstream(job) << c.text;
        const RunResult r = Run(Joined({"--job", job}, c.besides));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "tolvane-import: " + c.said + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Databases() == before) << "a database was opened";
    }
    // The same password file named on the command line.
    const RunResult r = Run(TableArgs({"--destination-password-file", open}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("is open to others (mode 0644)"), std::string::npos) << r.err;
    EXPECT_TRUE(Databases() == before) << "a database was opened";
}

}  // namespace
