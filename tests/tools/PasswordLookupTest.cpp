// Where tolvane-import finds a password, in its order (the environment, the
// keyring, the password file, the terminal), with a real Firebird server
// that checks it and a real Secret Service; and that no file the program
// writes ever holds one.
#include "SecretServiceSession.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "secrets/Keyring.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace tolvane::test;
using tolvane::secrets::DatabasePasswordKey;
using tolvane::secrets::Keyring;
using Args = std::vector<std::string>;

namespace {

std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string wide;
    for (const char c : ascii) wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return wide;
}

// Every file under `folder` that holds `secret` in UTF-8 or UTF-16, but for
// those `except` names.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& secret,
                                      const std::vector<std::string>& except = {}) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        if (std::find(except.begin(), except.end(), path) != except.end()) continue;
        const std::string text = ReadText(path);
        for (const std::string& form : {secret, Utf16(secret, false), Utf16(secret, true)})
            if (Contains(text, form)) found.push_back(path);
    }
    return found;
}

std::string PasswordFile(const TempDir& dir, const std::string& name, const std::string& password) {
    const std::string path = dir.File(name);
    std::ofstream(path) << password << "\n";
    chmod(path.c_str(), 0600);
    return path;
}

class PasswordLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestDatabase origin(dir, "origen.fdb"), destination(dir, "destino.fdb");
        origin.Execute({"create table CLIENTES (ID integer not null primary key, NOMBRE varchar(30), "
                        "SALDO numeric(12,2))",
                        "execute block as declare i integer = 1; begin while (i <= 120) do begin "
                        "insert into CLIENTES values (:i, 'Cliente ' || :i, iif(:i in (37, 84), -1, :i)); "
                        "i = i + 1; end end"});
        destination.Execute("create table CLIENTES (ID integer not null primary key, NOMBRE varchar(30), "
                            "SALDO numeric(12,2) check (SALDO >= 0))");
        originPath = origin.Path();
        destinationPath = destination.Path();
    }
    // The run, both databases named as `at` gives them, both as SYSDBA.
    Args RunArgs(const std::string& at, Args extra = {}) {
        Args a = {"--origin", at + originPath, "--origin-table", "CLIENTES", "--destination", at + destinationPath,
                  "--destination-table", "CLIENTES", "--origin-user", "SYSDBA", "--destination-user", "SYSDBA",
                  "--clear", "--errors", dir.File("refused.csv")};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    TempDir dir;
    std::string originPath, destinationPath;
};

// Each source in its turn: the first that has a password gives it, and
// the server takes it or refuses it (no terminal is there to ask on).
TEST_F(PasswordLookupTest, TheEnvironmentThenTheKeyringThenThePasswordFile) {
    TOLVANE_REQUIRE_SERVER(server);
    TOLVANE_REQUIRE_SECRET_SERVICE(session, dir);
    session.Enter();
    const std::string right = server.password, wrong = "not-" + server.password;
    const std::string at = server.address + ":";
    const std::string rightFile = PasswordFile(dir, "right.pass", right), wrongFile = PasswordFile(dir, "wrong.pass", wrong);
    struct Case {
        const char* name;
        std::optional<std::string> environment, keyring, file;
        int exitCode;
    } cases[] = {
        {"the keyring", {}, right, {}, 1},
        {"the keyring's wrong one", {}, wrong, {}, 2},
        {"the environment before the keyring", right, wrong, {}, 1},
        {"the keyring before the file", {}, right, wrongFile, 1},
        {"the file the job names", {}, {}, rightFile, 1},
        {"the file's wrong one", {}, {}, wrongFile, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& path : {originPath, destinationPath}) {
            const auto key = DatabasePasswordKey(at + path, "sysdba");
            if (c.keyring)
                Keyring::Store(key, *c.keyring, "Tolvane: SYSDBA on " + path);
            else
                Keyring::Remove(key);
        }
        ToolEnvironment env = session.Environment();
        if (c.environment) env["TOLVANE_ORIGIN_PASSWORD"] = env["TOLVANE_DESTINATION_PASSWORD"] = *c.environment;
        const Args files = c.file ? Args{"--origin-password-file", *c.file, "--destination-password-file", *c.file}
                                  : Args{};
        const std::string job = dir.File("nightly.job");
        ASSERT_EQ(RunTool(dir, Joined(RunArgs(at, files), {"--save-job", job})).exitCode, 0);
        const RunResult r = RunTool(dir, {"--job", job}, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 1) EXPECT_EQ(LastLine(r.out), "118 rows imported");
        if (c.exitCode == 2) EXPECT_TRUE(Contains(r.err, "Your user name and password are not defined")) << r.err;
    }
    EXPECT_EQ(FilesHolding(dir.Path(), right, {rightFile, wrongFile}), std::vector<std::string>{});
}

// A run from cron: no desktop session, so no keyring (nor one started for the
// display that may be set), and the password file gives the password,
// without a word about the keyring.
TEST_F(PasswordLookupTest, ARunWithoutADesktopSessionUsesThePasswordFile) {
    TOLVANE_REQUIRE_SERVER(server);
    const std::string file = PasswordFile(dir, "cron.pass", server.password);
    const RunResult r = RunTool(
        dir, RunArgs(server.address + ":", {"--origin-password-file", file, "--destination-password-file", file}),
        {{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", dir.Path()}});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(LastLine(r.out), "118 rows imported");
    EXPECT_EQ(r.err.rfind("tolvane-import: 2 rows refused: Operation violates CHECK constraint", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Passwords typed on the terminal for a job end up in no file: neither the
// job (saved without asking for any), nor the refused rows, nor the
// program's own settings.
TEST_F(PasswordLookupTest, ATypedPasswordIsWrittenToNoFile) {
    const std::string typed = "Typed-Secret-4711";
    const std::string job = dir.File("typed.job");
    TerminalRun::Options options;
    options.environment["XDG_CONFIG_HOME"] = dir.File("config");
    {
        TerminalRun save(Joined(RunArgs(""), {"--save-job", job}), options);
        ASSERT_EQ(save.Finish(), 0) << save.Output();
        EXPECT_FALSE(Contains(save.Output(), "Password")) << save.Output();
    }
    TerminalRun run({"--job", job}, options);
    for (const std::string& side : {originPath, destinationPath}) {
        ASSERT_TRUE(run.ReadUntil([&](const std::string& out) { return Contains(out, "Password for SYSDBA on " + side + ": "); }))
            << run.Output();
        ASSERT_TRUE(run.Type(typed + "\n"));
    }
    const int status = run.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << run.Output();
    EXPECT_TRUE(Contains(run.Output(), "118 rows imported")) << run.Output();
    EXPECT_FALSE(Contains(run.Output(), typed)) << run.Output();
    EXPECT_TRUE(std::filesystem::exists(dir.File("refused.csv")));
    EXPECT_EQ(FilesHolding(dir.Path(), typed), std::vector<std::string>{});
}

}  // namespace
