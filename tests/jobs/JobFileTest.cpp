// The job file: what is written, what reads back, and every line refused
// with its file and line named.
#include "jobs/JobFile.h"

#include "TestSupport.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tolvane::jobs;
using tolvane::data::ExistingRows;
using tolvane::test::ReadText;
using tolvane::test::TempDir;

namespace {

// A table import with every setting away from its default.
Job TableJob() {
    Job job;
    job.origin = "/srv/db/produccion.fdb";
    job.originUser = "SYSDBA";
    job.originDialect = 1;
    job.originCharset = "WIN1252";
    job.originPasswordFile = "/home/ana/.config/tolvane/produccion.pass";
    // The destination's dialect and character set are not assigned here; the written text shows
    // them as 3 and UTF8, because a job file spells out defaults that the command line leaves out.
    job.destination = "127.0.0.1/3050:/srv/db/prueba.fdb";
    job.destinationUser = "ANA";
    job.destinationPasswordFile = "/home/ana/.config/tolvane/prueba.pass";
    job.originTable = "CLIENTES";
    // A value runs to the end of its line, so a blank inside a name needs no quoting in the file.
    job.destinationTable = "Clientes Nuevos";
    // An empty second name means the destination field gets no origin field, written as "map
    // FOTO=".
    job.maps = {{"NOMBRE", "RAZON_SOCIAL"}, {"FOTO", ""}};
    // Key fields are accepted only together with update or skip, so mode and key have to be
    // changed as a pair.
    job.existing = {ExistingRows::Update, {"ID", "SUCURSAL"}};
    job.clear = true;
    job.errorsFile = "/var/log/tolvane/clientes.csv";
    return job;
}

// Names its tables instead of a table pair, which is what allows noTriggers. Skip stands here
// without key fields, so a key is optional with it. The accented name checks that text beyond
// ASCII passes through unchanged.
Job CopyJob() {
    Job job;
    job.origin = "/srv/db/employee.fdb";
    job.destination = "/srv/db/copia.fdb";
    job.tables = {"COUNTRY", "JOB", "Año"};
    job.noTriggers = true;
    job.existing.mode = ExistingRows::Skip;
    job.errorsFile = "/var/log/tolvane/copia";
    return job;
}

// The message ReadJob refuses `text` with.
std::string Refusal(const std::string& text) {
    try {
        ReadJob(text, "nightly.job");
    } catch (const JobError& e) {
        return e.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(JobFileTest, ATableImportIsWrittenAsOneSettingALineAndReadsBackTheSame) {
    const std::string text = WriteJob(TableJob());
    // Compares the whole text, so any change to the order, headings or wording of the format shows
    // up here. Maps and key fields repeat their key once for each entry, in the order the job
    // holds them.
    EXPECT_EQ(text,
              "tolvane-job 1\n"
              "# A Tolvane job: tolvane-import --job FILE runs it. One setting a line; no password is kept here.\n"
              "\n# The origin database\n"
              "origin /srv/db/produccion.fdb\n"
              "origin-user SYSDBA\n"
              "origin-dialect 1\n"
              "origin-charset WIN1252\n"
              "origin-password-file /home/ana/.config/tolvane/produccion.pass\n"
              "\n# The destination database\n"
              "destination 127.0.0.1/3050:/srv/db/prueba.fdb\n"
              "destination-user ANA\n"
              "destination-dialect 3\n"
              "destination-charset UTF8\n"
              "destination-password-file /home/ana/.config/tolvane/prueba.pass\n"
              "\n# What is copied\n"
              "origin-table CLIENTES\n"
              "destination-table Clientes Nuevos\n"
              "map NOMBRE=RAZON_SOCIAL\n"
              "map FOTO=\n"
              "key ID\n"
              "key SUCURSAL\n"
              "\n# How\n"
              "clear yes\n"
              "existing update\n"
              "errors /var/log/tolvane/clientes.csv\n");
    // The headings and the notice are comments, so reading skips them and the job comes back
    // equal.
    EXPECT_EQ(ReadJob(text, "t.job"), TableJob());
}

TEST(JobFileTest, ADatabaseCopyListsItsTablesOneALine) {
    const std::string text = WriteJob(CopyJob());
    // The leading line feed ties the match to the start of a line, and one unbroken string also
    // proves that nothing is written between the tables.
    EXPECT_NE(text.find("\n# What is copied\ntable COUNTRY\ntable JOB\ntable Año\n"), std::string::npos) << text;
    // A false flag is still written, as "clear no", rather than left out.
    EXPECT_NE(text.find("\n# How\nno-triggers yes\nclear no\nexisting skip\nerrors /var/log/tolvane/copia\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(ReadJob(text, "c.job"), CopyJob());

    Job all = CopyJob();
    // The list has to be emptied first: a job holds either named tables or the flag for all of
    // them.
    all.tables.clear();
    all.allTables = true;
    EXPECT_NE(WriteJob(all).find("\nall-tables yes\n"), std::string::npos);
    EXPECT_EQ(ReadJob(WriteJob(all), "c.job"), all);
}

// What a person edits by hand: comments, blank lines, blanks around values,
// CR LF line ends, a byte-order mark; defaults for what is left out.
TEST(JobFileTest, AHandWrittenFileReadsWithItsDefaults) {
    // The byte-order mark has to go before the first line can match the format line. Blanks are
    // trimmed at both ends of a value but kept inside "/srv/a b.fdb". A # starts a comment only as
    // the first character after any blanks, so "/srv/c#1.fdb" stays whole. A tab separates key
    // from value as well as a space does, and blanks around the = of a map are dropped.
    const Job job = ReadJob(
        "\xEF\xBB\xBFtolvane-job 1\r\n"
        "# nightly refresh of the test copy\r\n"
        "\r\n"
        "   origin   /srv/a b.fdb  \r\n"
        "destination\t/srv/c#1.fdb\r\n"
        "  # the tables\r\n"
        "origin-table CLIENTES\r\n"
        "destination-table CLIENTES\r\n"
        "map NOMBRE = X\r\n",
        "h.job");
    // Dialects, character sets and the rest keep what a new Job has, so the comparison also covers
    // the settings the text leaves out.
    Job expected;
    expected.origin = "/srv/a b.fdb";
    expected.destination = "/srv/c#1.fdb";
    expected.originTable = expected.destinationTable = "CLIENTES";
    expected.maps = {{"NOMBRE", "X"}};
    EXPECT_EQ(job, expected);
}

TEST(JobFileTest, EveryBadLineIsRefusedNamingItsLine) {
    const std::string head = "tolvane-job 1\norigin /a.fdb\ndestination /b.fdb\n";
    const std::string pair = "origin-table T\ndestination-table T\n";
    struct Case {
        const char* name;
        std::string text;
        // A fault in one line names that line; a fault of the job as a whole, such as a missing
        // destination or settings that don't go together, names just the file. The format is
        // checked before the keys: the format 2 text also holds an unknown key, yet only its
        // format is reported.
        std::string message;
    } cases[] = {
        {"an unknown key", head + pair + "colour red\n", "nightly.job, line 6: unknown key 'colour'"},
        {"a key written as an option", head + "--origin-table T\n",
         "nightly.job, line 4: unknown key '--origin-table' (keys are written without the leading --)"},
        {"a bad dialect", head + pair + "origin-dialect 4\n",
         "nightly.job, line 6: origin-dialect must be 1, 2 or 3, not '4'"},
        {"an unknown character set", head + pair + "destination-charset KLINGON\n",
         "nightly.job, line 6: destination-charset: unknown character set 'KLINGON' (the server's names: UTF8, "
         "WIN1252, ISO8859_1, NONE, WIN1250, WIN1251, ISO8859_2, DOS850, DOS437, ASCII, ...)"},
        {"a bad existing-rows word", head + pair + "existing merge\n",
         "nightly.job, line 6: existing takes refuse, update or skip, not 'merge'"},
        {"a flag that is neither yes nor no", head + pair + "clear 1\n",
         "nightly.job, line 6: clear takes yes or no, not '1'"},
        {"a key without its value", head + pair + "errors\n", "nightly.job, line 6: errors needs a value"},
        {"a setting given twice", head + pair + "origin /c.fdb\n",
         "nightly.job, line 6: origin is given twice (first on line 2)"},
        {"a map line without '='", head + pair + "map NOMBRE\n",
         "nightly.job, line 6: map takes DEST=ORIG, not 'NOMBRE'"},
        {"two map lines for one field", head + pair + "map NOMBRE=A\nmap nombre=B\n",
         "nightly.job, line 7: map pairs the destination field NOMBRE twice, with 'A' and with 'B': give one map "
         "for it"},
        {"a list of tables on one line", head + "table A,B\n",
         "nightly.job, line 4: table takes one table a line, not 'A,B'"},
        {"a control character", head + pair + "errors /tmp/\x1b[2Jx\n",
         "nightly.job, line 6: the line holds a control character"},
        {"a missing database", "tolvane-job 1\norigin /a.fdb\n" + pair,
         "nightly.job: the line 'destination ...' is missing"},
        {"a missing table", head + "origin-table T\n", "nightly.job: the line 'destination-table ...' is missing"},
        {"a table pair in a database copy", head + pair + "all-tables yes\n",
         "nightly.job: all-tables copies whole tables: leave out origin-table and destination-table"},
        {"key fields without update or skip", head + pair + "key ID\n",
         "nightly.job: key matches existing rows for existing update or skip; without them rows are not matched"},
        {"a newer format", "tolvane-job 2\n" + head.substr(14) + pair + "colour red\n",
         "nightly.job is a job of format 2, saved by a newer Tolvane: this one reads format 1 and older"},
        {"no format line", head.substr(14) + pair, "nightly.job is not a Tolvane job: its first line must be "
                                                   "'tolvane-job 1'"},
        {"an empty file", "", "nightly.job is not a Tolvane job: its first line must be 'tolvane-job 1'"},
        {"another format word", "tolvane-jobs 1\n", "nightly.job is not a Tolvane job: its first line must be "
                                                    "'tolvane-job 1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal(c.text), c.message);
    }
}

TEST(JobFileTest, ValuesALineCantHoldAreRefusedWhenWritten) {
    Job job = TableJob();
    // Written as it stands, the part after the line feed would become a line of its own and read
    // back as the errors setting.
    job.destinationTable = "T\nerrors /etc/passwd";
    EXPECT_THROW(WriteJob(job), JobError);
    // Starting afresh each time leaves one bad value in the job, so each throw has a single cause.
    job = TableJob();
    // Reading trims blanks around a value, so this name would come back without its first
    // character.
    job.errorsFile = " leading.csv";
    EXPECT_THROW(WriteJob(job), JobError);
    job = TableJob();
    // ReadJob refuses a file with no destination line, and WriteJob won't produce one.
    job.destination.clear();
    EXPECT_THROW(WriteJob(job), JobError);
}

TEST(JobFileTest, SavedInOneStepAndLoadedBack) {
    TempDir dir;
    const std::string path = dir.File("nightly.job");
    // The temporary stream is closed at the end of this statement, so the old text is on disk
    // before SaveJob has to replace it.
    std::ofstream(path) << "an older job\n";
    SaveJob(TableJob(), path);
    EXPECT_EQ(ReadText(path), WriteJob(TableJob()));
    EXPECT_EQ(LoadJob(path), TableJob());
    // Nothing else is left beside it.
    int files = 0;
    // Adds 1 for each regular file directly in the folder. A total of 1 means the job replaced the
    // old file and no working file was left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);

    try {
        LoadJob(dir.File("none.job"));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const JobError& e) {
        // The reason at the end is the system's own text for a file that doesn't exist, so the
        // comparison relies on its English wording.
        EXPECT_EQ(std::string(e.what()), "can't read the job " + dir.File("none.job") + ": No such file or directory");
    }
    // A folder that doesn't exist is not created; saving fails with the same exception type as
    // loading.
    EXPECT_THROW(SaveJob(TableJob(), dir.File("no-folder/nightly.job")), JobError);
}
