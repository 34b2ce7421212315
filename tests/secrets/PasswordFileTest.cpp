// Password files: the user's own and closed to others, or refused saying why.
#include "secrets/PasswordFile.h"

#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using namespace tolvane::secrets;
using tolvane::test::TempDir;

namespace {

// The stream is a temporary, so the text is written and the file closed before chmod runs, which
// lets a 0400 file be filled first. chmod sets the exact bits, where a mode given at creation
// would be cut by the umask.
std::string Write(const TempDir& dir, const std::string& name, const std::string& text, mode_t mode) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
    return path;
}

// Gives the refusal's message, or the text read wrapped in "(read: ...)", so a file accepted by
// mistake fails the comparison and shows what was read.
std::string Refusal(const std::string& path) {
    try {
        return "(read: " + ReadPasswordFile(path) + ")";
    } catch (const PasswordFileError& e) {
        return e.what();
    }
}

}  // namespace

TEST(PasswordFileTest, ThePasswordIsTheFilesOneLine) {
    TempDir dir;
    EXPECT_EQ(ReadPasswordFile(Write(dir, "a", "s3cret\n", 0600)), "s3cret");
    // The line end goes, \r\n as well as \n, while the blanks before it stay part of the password.
    EXPECT_EQ(ReadPasswordFile(Write(dir, "b", "with blanks \r\n", 0400)), "with blanks ");
    EXPECT_EQ(ReadPasswordFile(Write(dir, "c", "no line end", 0600)), "no line end");
    // Through a link, the file it leads to is the one checked.
    ASSERT_EQ(symlink(dir.File("a").c_str(), dir.File("link").c_str()), 0);
    EXPECT_EQ(ReadPasswordFile(dir.File("link")), "s3cret");
}

TEST(PasswordFileTest, AFileOthersCanReachOrThatHoldsNoPasswordIsRefused) {
    TempDir dir;
    // A blocking open of a fifo with no writer would wait for ever, so this refusal has to come
    // without such a wait.
    mkfifo(dir.File("fifo").c_str(), 0600);
    mkdir(dir.File("folder").c_str(), 0700);
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {Write(dir, "a", "s3cret\n", 0644), "the password file " + dir.File("a") +
                                                " is open to others (mode 0644): it must be closed to everyone but "
                                                "you (chmod 600 " + dir.File("a") + ")"},
        {Write(dir, "b", "s3cret\n", 0640), "the password file " + dir.File("b") + " is open to others (mode 0640)"},
        {Write(dir, "c", "s3cret\n", 0602), "the password file " + dir.File("c") + " is open to others (mode 0602)"},
        {Write(dir, "d", "", 0600), "the password file " + dir.File("d") + " holds no password"},
        {Write(dir, "e", "\n", 0600), "the password file " + dir.File("e") + " holds no password"},
        {Write(dir, "f", "one\ntwo\n", 0600),
         "the password file " + dir.File("f") + " holds more than one line: it must hold the password alone"},
        {dir.File("folder"), "the password file " + dir.File("folder") + " is not a regular file"},
        {dir.File("fifo"), "the password file " + dir.File("fifo") + " is not a regular file"},
        {dir.File("none"), "can't read the password file " + dir.File("none") + ": No such file or directory"},
    };
    // Compares as much of the message as the case gives: those for 0640 and 0602 stop after the
    // mode, and whatever follows is left unchecked.
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.path).substr(0, c.message.size()), c.message);

    // Only root can give a file away to test this.
    const std::string given = Write(dir, "given", "s3cret\n", 0600);
    // The mode stays 0600, so the owner is the one reason left to refuse; for other users the
    // check is skipped.
    if (geteuid() == 0 && chown(given.c_str(), 1, 1) == 0)
        EXPECT_EQ(Refusal(given), "the password file " + given + " belongs to another user (uid 1): it must be your own");
}
