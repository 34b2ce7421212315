// A job as tolvane-import's options and back, the command line a shell reads
// back unchanged, and options laid over a job.
#include "jobs/JobCommandLine.h"
#include "jobs/JobFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace tolvane::jobs;
using tolvane::data::ExistingRows;
using Args = std::vector<std::string>;

namespace {

// Goes through JobFromArguments, so every test that starts from this job also depends on the
// parser. The character set is in lower case and the key list has a blank after its comma, which
// lets the first test see both brought to their stored form. The apostrophe and blank in the
// origin path are what the shell test has to quote.
Job TableJob() {
    return JobFromArguments({"--origin", "/srv/db/it's here.fdb", "--origin-table", "CLIENTES", "--destination",
                             "127.0.0.1/3050:/srv/db/prueba.fdb", "--destination-table", "CLIENTES",
                             "--origin-user", "SYSDBA", "--origin-charset", "win1252", "--destination-dialect", "1",
                             "--map", "NOMBRE=RAZON_SOCIAL", "--map", "FOTO=", "--clear", "--existing", "update",
                             "--key", "ID, SUCURSAL", "--errors", "/tmp/refused rows.csv",
                             "--origin-password-file", "/home/ana/.p"});
}

// The words a POSIX shell makes of `line`.
Args WordsOf(const std::string& line) {
    // Cuts the program name at the first space and puts printf in its place. The shell's printf
    // reuses its format for each further argument, so every word comes out on a line of its own; a
    // word holding a line feed would therefore come back as two.
    const std::string command = "printf '%s\\n' " + line.substr(line.find(' ') + 1);
    FILE* shell = popen(command.c_str(), "r");
    Args words;
    // Starting from null and size 0 lets getline allocate the buffer and grow it from call to
    // call, so one free after the loop is enough. Each word is cut by one character, the line feed
    // printf added; an empty word arrives as a lone line feed and becomes an empty string.
    char* text = nullptr;
    size_t size = 0;
    while (getline(&text, &size, shell) > 0) words.emplace_back(text, std::strlen(text) - 1);
    free(text);
    pclose(shell);
    return words;
}

}  // namespace

TEST(JobCommandLineTest, AJobIsItsOptionsAndTheOptionsGiveItBack) {
    const Job job = TableJob();
    EXPECT_EQ(job.originCharset, "WIN1252");
    EXPECT_EQ(job.existing.key, (Args{"ID", "SUCURSAL"}));
    const Args args = JobArguments(job);
    // The order is fixed by JobArguments, not by the order the options were given in:
    // --origin-user now comes before the destination. Settings left at their defaults, such as the
    // origin dialect, are not written.
    EXPECT_EQ(args, (Args{"--origin", "/srv/db/it's here.fdb", "--origin-user", "SYSDBA", "--origin-charset",
                          "WIN1252", "--origin-password-file", "/home/ana/.p", "--destination",
                          "127.0.0.1/3050:/srv/db/prueba.fdb", "--destination-dialect", "1", "--origin-table",
                          "CLIENTES", "--destination-table", "CLIENTES", "--map", "NOMBRE=RAZON_SOCIAL", "--map",
                          "FOTO=", "--key", "ID,SUCURSAL", "--clear", "--existing", "update", "--errors",
                          "/tmp/refused rows.csv"}));
    EXPECT_EQ(JobFromArguments(args), job);
    // The file and the options hold the same job.
    EXPECT_EQ(JobFromArguments(JobArguments(ReadJob(WriteJob(job), "j.job"))), job);

    // Database copies take the same round trip: "A, B" is stored as two names and written back as
    // "A,B".
    const Job copy = JobFromArguments({"--origin", "a.fdb", "--destination", "b.fdb", "--tables", "A, B",
                                       "--no-triggers", "--existing", "skip"});
    EXPECT_EQ(JobArguments(copy), (Args{"--origin", "a.fdb", "--destination", "b.fdb", "--tables", "A,B",
                                        "--no-triggers", "--existing", "skip"}));
    EXPECT_EQ(JobFromArguments(JobArguments(copy)), copy);
}

TEST(JobCommandLineTest, TheCommandLineReadsBackInAShellUnchanged) {
    Job job = TableJob();
    // Unquoted, a shell would expand the variable, run the backquoted command, split at the blanks
    // and the tab, and match the star against file names. There is no line feed among these values
    // because WordsOf splits on it.
    job.maps.emplace_back("$HOME", "`id`");
    job.errorsFile = "/tmp/a\tb \"c\" \\d *";
    const std::string line = CommandLine(job);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The apostrophe closes the quotes, stands escaped by itself and opens them again, while a
    // plain word like SYSDBA stays bare.
    EXPECT_EQ(line.rfind("tolvane-import --origin '/srv/db/it'\\''s here.fdb' --origin-user SYSDBA ", 0), 0u) << line;
    EXPECT_EQ(WordsOf(line), JobArguments(job));
    // Without the quotes an empty value would vanish from the command line, and its option would
    // take the next word instead.
    EXPECT_EQ(ShellQuoted(""), "''");
}

TEST(JobCommandLineTest, OptionsOverTheJobReplaceItsSettings) {
    const Job base = TableJob();
    struct Case {
        const char* name;
        Args options;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*expect)(const Job&);
    } cases[] = {
        {"an emptying switched off", {"--no-clear"}, [](const Job& j) { EXPECT_FALSE(j.clear); }},
        {"another errors file", {"--errors", "/tmp/other.csv"},
         [](const Job& j) { EXPECT_EQ(j.errorsFile, "/tmp/other.csv"); }},
        {"a map line of one field", {"--map", "nombre=NOMBRE"},
         [](const Job& j) {
             // The field is matched without regard to case: nombre drops the job's
             // NOMBRE=RAZON_SOCIAL and is added after the remaining FOTO line, in its new
             // spelling.
             EXPECT_EQ(j.maps, (std::vector<std::pair<std::string, std::string>>{{"FOTO", ""}, {"nombre", "NOMBRE"}}));
         }},
        {"other key fields", {"--key", "CODIGO"}, [](const Job& j) { EXPECT_EQ(j.existing.key, Args{"CODIGO"}); }},
        {"the existing rows and a dialect", {"--existing", "skip", "--origin-dialect", "1"},
         [](const Job& j) {
             EXPECT_EQ(j.existing.mode, ExistingRows::Skip);
             EXPECT_EQ(j.originDialect, 1);
             // Mode and key are laid over separately, so changing the mode keeps the key fields.
             EXPECT_EQ(j.existing.key, (Args{"ID", "SUCURSAL"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobOptions options;
        for (size_t i = 0; i < c.options.size(); ++i) {
            const std::string& option = c.options[i];
            // An option with a value moves the index on past it: in the last case the loop stops
            // at 0 and 2 and takes the values at 1 and 3. A flag gets an empty string.
            options.Take(option, *JobOptions::TakesValue(option) ? c.options[++i] : std::string());
        }
        Job over = options.Over(base);
        c.expect(over);
        // Everything else stays as the job has it.
        over.clear = base.clear;
        // Each field that some case changes is put back before the whole jobs are compared. A new
        // case that touches another field needs its own line here.
        over.errorsFile = base.errorsFile;
        over.maps = base.maps;
        over.existing = base.existing;
        over.originDialect = base.originDialect;
        EXPECT_EQ(over, base);
    }
    EXPECT_EQ(JobOptions().Over(base), base);

    // A list of tables and every table replace each other; triggers go back on.
    const Job copy = JobFromArguments({"--origin", "a", "--destination", "b", "--all-tables", "--no-triggers"});
    JobOptions tables;
    tables.Take("--tables", "A,B");
    tables.Take("--keep-triggers");
    // Starts from a job with every table and no triggers, so both flags have to be turned off by
    // the options, not just left unset.
    const Job listed = tables.Over(copy);
    EXPECT_FALSE(listed.allTables);
    EXPECT_FALSE(listed.noTriggers);
    EXPECT_EQ(listed.tables, (Args{"A", "B"}));
    JobOptions all;
    all.Take("--all-tables");
    EXPECT_EQ(all.Over(listed).tables, Args{});
    EXPECT_TRUE(all.Over(listed).allTables);
}

TEST(JobCommandLineTest, BadOptionsAreRefusedNamingTheOption) {
    // Complete without any extra, so a refusal comes from what the case adds.
    const Args base = {"--origin", "a", "--destination", "b", "--origin-table", "T", "--destination-table", "T"};
    struct Case {
        Args extra;
        std::string message;
    } cases[] = {
        {{"--origin-dialect", "4"}, "--origin-dialect must be 1, 2 or 3, not '4'"},
        {{"--verbose"}, "unknown option --verbose"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--errors"}, "--errors needs a value"},
        {{"--tables", "A,,B"}, "--tables takes T1,T2,... with no empty name, not 'A,,B'"},
        {{"--all-tables"}, "--all-tables copies whole tables: leave out --origin-table and --destination-table"},
        {{"--no-triggers"}, "--no-triggers goes with --all-tables or --tables"},
        {{"--map", "=X"}, "--map takes DEST=ORIG, not '=X'"},
    };
    for (const Case& c : cases) {
        Args args = base;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        try {
            JobFromArguments(args);
            // Reached only if nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const JobError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_THROW(JobFromArguments({"--origin", "a"}), JobError);
    Job commas = TableJob();
    // A comma separates names in --key, so this one field would read back as the two fields A and
    // B. JobArguments throws instead of writing it.
    commas.existing.key = {"A,B"};
    EXPECT_THROW(JobArguments(commas), JobError);
}
