// The progress line of tolvane-import: what it says, and that it shows on a
// terminal only (a pseudo-terminal here), never in a pipe or with --quiet.
#include "Terminal.h"
#include "TerminalRun.h"
#include "TestSupport.h"
#include "ToolRun.h"

#include <regex>

using namespace tolvane::test;
using tolvane::tools::ProgressLine;

namespace {


// What a run wrote on standard error through a pipe, standard output to a file.
RunResult RunThroughAPipe(const TempDir& dir, std::vector<std::string> args) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const std::string out = dir.File("piped-out.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child's standard error becomes the write end first, and only then is the read end closed
    // in the child, as these actions run in the order they were added.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    args.insert(args.begin(), ImportToolPath());
    // These pointers lead into the strings of `args`, so `args` must not grow or change between
    // here and the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ToolEnvironment changes;
    KeepTheTestsOwn(changes);
    std::vector<std::string> env = EnvironmentWith(changes);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    RunResult r;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its own write end before reading: while any copy stays open, the read
    // below never sees the end of the pipe and the test would hang.
    close(pipeEnds[1]);
    char buf[4096];
    // Reads to the end before waiting for the child, since a child that filled the pipe would
    // block while the parent waited for it. With a failed spawn, the test on `spawned` comes first
    // and nothing is read.
    for (ssize_t n; spawned == 0 && (n = read(pipeEnds[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<size_t>(n));
    close(pipeEnds[0]);
    if (spawned != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(out);
    return r;
}

// Each drawing of the progress line in what a terminal got.
std::vector<std::string> DrawnLines(const std::string& said) {
    // Splits at carriage returns: a piece runs from one to the next carriage return or line feed,
    // or to the end of the output. The search resumes just after the return it found, so the one
    // that ends a drawing also starts the next. Pieces with other beginnings are dropped, such as
    // the erase before the count line, which starts with an escape.
    std::vector<std::string> lines;
    for (size_t at = said.find('\r'); at != std::string::npos; at = said.find('\r', at + 1)) {
        const size_t end = said.find_first_of("\r\n", at + 1);
        const std::string line = said.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (line.rfind("Importing ", 0) == 0 || line.rfind("Copying ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(ProgressLineTest, SaysTheTableTheRowsThePaceAndTheTimeLeft) {
    // A `count` of 0 gives the "Importing" form, any other the "Copying" form with `index` shown
    // as it is, counted from 1. A `width` of 0 leaves the line uncut.
    struct Case {
        std::string table;
        int index, count;
        long long done, total;
        double pace;
        size_t width;
        std::string line;
    } cases[] = {
        {"CLIENTES", 0, 0, 1200, 6000, 2400, 0, "Importing CLIENTES: 1200 of 6000 rows (20%), 2400 rows/s, 0:02 left"},
        {"CLIENTES", 0, 0, 0, 6000, 0, 0, "Importing CLIENTES: 0 of 6000 rows (0%)"},
        {"CLIENTES", 0, 0, 6000, 6000, 2400.4, 0, "Importing CLIENTES: 6000 of 6000 rows (100%), 2400 rows/s"},
        {"T", 0, 0, 0, 0, 0, 0, "Importing T: 0 of 0 rows"},
        {"SALES", 9, 10, 100, 4000, 10, 0, "Copying SALES (table 9 of 10): 100 of 4000 rows (2%), 10 rows/s, 6:30 left"},
        {"BIG", 0, 0, 1, 100000, 10, 0, "Importing BIG: 1 of 100000 rows (0%), 10 rows/s, 2:46:40 left"},
        // A name can't drive the terminal.
        {"A\x1b[2J", 0, 0, 1, 2, 0, 0, "Importing A\\x1b[2J: 1 of 2 rows (50%)"},
        // Cut to the terminal's width less one column, never inside a character.
        {"CLIENTES", 0, 0, 1200, 6000, 2400, 21, "Importing CLIENTES: "},
        {"AÑOS", 0, 0, 1, 2, 0, 13, "Importing AÑ"},
    };
    // The time left is the remaining rows over the pace: (4000 - 100) / 10 is 390 seconds, shown
    // as 6:30. A pace of 0 leaves out both pace and time, a finished table only the time, and a
    // total of 0 the percentage. Width counts characters, not bytes: 13 leaves 12 columns, which
    // "Importing AÑ" fills although Ñ takes two bytes in UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine(c.table, c.index, c.count, c.done, c.total, c.pace, c.width), c.line);
}

// Both databases get the same two tables, but only the origin gets rows: 150000 in one and a
// single one in the other, so a copy of all tables must count 150001.
class ProgressOnTheTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        origin = std::make_unique<TestDatabase>(dir, "origen.fdb");
        destination = std::make_unique<TestDatabase>(dir, "destino.fdb");
        for (TestDatabase* db : {origin.get(), destination.get()})
            db->Execute({"create table MOVIMIENTOS (ID integer not null primary key, CONCEPTO varchar(40))",
                         "create table CUENTAS (ID integer not null primary key)"});
        origin->Execute({"execute block as declare i integer = 1; begin while (i <= 150000) do begin "
                         "insert into MOVIMIENTOS values (:i, 'Movimiento ' || :i); i = i + 1; end end",
                         "insert into CUENTAS values (1)"});
        origin->Release();
        destination->Release();
    }
    // `--clear` lets one test run the tool several times into the same destination, where rows
    // left from an earlier run would collide on the primary key.
    std::vector<std::string> Args(std::vector<std::string> extra) {
        return Joined({"--origin", origin->Path(), "--destination", destination->Path(), "--clear"}, extra);
    }
    std::vector<std::string> TableArgs(std::vector<std::string> extra = {}) {
        return Args(Joined({"--origin-table", "MOVIMIENTOS", "--destination-table", "MOVIMIENTOS"}, extra));
    }
    // Declared before the databases, so it is destroyed after them and their folder outlasts them.
    TempDir dir;
    std::unique_ptr<TestDatabase> origin, destination;
};

// On a terminal: one line drawn over itself, rows going up to the total,
// with the pace and the time left, and gone before the last word.
TEST_F(ProgressOnTheTerminalTest, ATerminalShowsOneLineRewrittenInPlace) {
    TerminalRun run(TableArgs());
    ASSERT_EQ(run.Finish(), 0) << run.Output();
    const std::vector<std::string> lines = DrawnLines(run.Output());
    ASSERT_GE(lines.size(), 10u) << run.Output();
    // The time can appear only after a pace, and only as minutes and seconds: an estimate of an
    // hour or more, with its second colon, would not match. Each drawing must end with the erase
    // to the end of the line, which removes what a longer one left behind.
    const std::regex shape(
        "Importing MOVIMIENTOS: ([0-9]+) of 150000 rows \\([0-9]+%\\)(, [0-9]+ rows/s(, [0-9]+:[0-9]{2} left)?)?"
        "\x1b\\[K");
    long long before = -1;
    bool paced = false;
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        // Equal counts pass, as a line may be redrawn before more rows are in; starting from -1
        // lets the first drawing say 0.
        EXPECT_GE(std::stoll(m[1]), before) << line;
        before = std::stoll(m[1]);
        // One drawing with a time left is enough, since the first may have no pace yet and the
        // last has nothing left to estimate.
        paced = paced || Contains(line, " left");
    }
    EXPECT_EQ(before, 150000);
    EXPECT_TRUE(paced) << run.Output();
    // Cleared, and the count line on a line of its own.
    EXPECT_TRUE(Contains(run.Output(), "\r\x1b[K150000 rows imported\r\n")) << run.Output();
}

TEST_F(ProgressOnTheTerminalTest, ADatabaseCopyNamesEachTableAndCountsTheWholeRun) {
    TerminalRun run(Args({"--all-tables"}));
    ASSERT_EQ(run.Finish(), 0) << run.Output();
    const std::vector<std::string> lines = DrawnLines(run.Output());
    // Stops here when nothing was drawn, because `back()` on an empty vector is undefined.
    ASSERT_FALSE(lines.empty()) << run.Output();
    // The table's number is left open, so the test doesn't depend on the order of the copy.
    EXPECT_TRUE(Contains(run.Output(), "Copying MOVIMIENTOS (table ")) << run.Output();
    EXPECT_EQ(lines.back().rfind("Copying ", 0), 0u) << lines.back();
    EXPECT_TRUE(Contains(lines.back(), ": 150001 of 150001 rows (100%)")) << lines.back();
}

// Nothing of it with --quiet, nor in a pipe or a file, where standard error
// gets what it always got.
TEST_F(ProgressOnTheTerminalTest, NoLineWithQuietNorInAPipeOrAFile) {
    TerminalRun quiet(TableArgs({"--quiet"}));
    ASSERT_EQ(quiet.Finish(), 0) << quiet.Output();
    EXPECT_FALSE(Contains(quiet.Output(), "Importing")) << quiet.Output();
    // Not even the erase sequence may appear, which a check for the text alone would miss.
    EXPECT_FALSE(Contains(quiet.Output(), "\r\x1b[K")) << quiet.Output();

    const RunResult piped = RunThroughAPipe(dir, TableArgs());
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, "150000 rows imported\n");
    // Copies all tables this time, so the "Copying" form is covered as well as the "Importing"
    // one.
    const RunResult filed = RunTool(dir, Args({"--all-tables"}));
    EXPECT_EQ(filed.exitCode, 0);
    EXPECT_EQ(filed.err, "");
}
