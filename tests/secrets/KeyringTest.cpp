// The keyring through a real Secret Service (gnome-keyring-daemon on a
// session bus of the test's own), and without one.
#include "secrets/Keyring.h"

#include "SecretServiceSession.h"
#include "TestSupport.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace tolvane::secrets;
using namespace tolvane::test;

namespace {

}  // namespace

TEST(KeyringTest, KeepsFindsReplacesAndForgetsASecret) {
    TempDir dir;
    TOLVANE_REQUIRE_SECRET_SERVICE(session, dir);
    session.Enter();
    ASSERT_TRUE(Keyring::SessionBusNamed());
    const SecretKey key = DatabasePasswordKey("127.0.0.1/3050:/srv/db/año.fdb", "sysdba");
    EXPECT_EQ(key, (SecretKey{"database-password", "127.0.0.1/3050:/srv/db/año.fdb", "SYSDBA"}));
    EXPECT_EQ(Keyring::Lookup(key), std::nullopt);

    Keyring::Store(key, "first-s3cr\xC3\xA9t", "Tolvane: SYSDBA on the test database");
    EXPECT_EQ(Keyring::Lookup(key), "first-s3cr\xC3\xA9t");
    Keyring::Store(key, "second", "Tolvane: SYSDBA on the test database");
    EXPECT_EQ(Keyring::Lookup(DatabasePasswordKey("127.0.0.1/3050:/srv/db/año.fdb", " SYSDBA ")), "second");
    // Another program of the session finds it by its attributes.
    EXPECT_EQ(session.Run("secret-tool lookup service database-password database '127.0.0.1/3050:/srv/db/año.fdb' "
                          "user SYSDBA"),
              "second");
    // Each attribute counts.
    EXPECT_EQ(Keyring::Lookup(DatabasePasswordKey("127.0.0.1/3050:/srv/db/año.fdb", "ANA")), std::nullopt);
    EXPECT_EQ(Keyring::Lookup(DatabasePasswordKey("/srv/db/año.fdb", "SYSDBA")), std::nullopt);
    EXPECT_EQ(Keyring::Lookup({"settings-key", key.database, key.user}), std::nullopt);
    // A quoted user name keeps its case, as the server keeps it.
    EXPECT_EQ(DatabasePasswordKey("d", "\"Ana\"").user, "\"Ana\"");

    EXPECT_TRUE(Keyring::Remove(key));
    EXPECT_EQ(Keyring::Lookup(key), std::nullopt);
    EXPECT_FALSE(Keyring::Remove(key));
}

// What a locked keyring holds is passed over: nothing is found and nothing
// asks the user to unlock it (no display is there to ask on, so a prompt
// would fail, and the lookup with it).
TEST(KeyringTest, ALockedKeyringGivesNothingAndAsksNothing) {
    TempDir dir;
    const SecretKey key = DatabasePasswordKey("/srv/db/x.fdb", "SYSDBA");
    {
        TOLVANE_REQUIRE_SECRET_SERVICE(unlocked, dir);
        unlocked.Enter();
        Keyring::Store(key, "kept", "test");
        ASSERT_EQ(Keyring::Lookup(key), "kept");
    }
    TOLVANE_REQUIRE_SECRET_SERVICE(locked, dir, SecretServiceSession::Keyring::Locked);
    locked.Enter();
    EXPECT_EQ(Keyring::Lookup(key), std::nullopt);
    // The bus starts the keyring when asked, and would start its prompter
    // for an unlock.
    const std::string log = ReadText(locked.Folder() + "/session.log");
    EXPECT_NE(log.find("org.freedesktop.secrets"), std::string::npos) << log;
    EXPECT_EQ(log.find("Prompter"), std::string::npos) << log;
}

// A cron job, a remote shell: no session bus named, so nothing is tried
// (nor a bus started for the display that happens to be set); a bus named
// but gone gives nothing either.
TEST(KeyringTest, WithoutASessionBusThereIsNoKeyring) {
    TempDir dir;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    setenv("DISPLAY", ":97", 1);
    const SecretKey key = DatabasePasswordKey("/srv/db/x.fdb", "SYSDBA");
    EXPECT_FALSE(Keyring::SessionBusNamed());
    EXPECT_EQ(Keyring::Lookup(key), std::nullopt);
    EXPECT_THROW(Keyring::Store(key, "x", "test"), KeyringError);

    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.File("no-such-bus")).c_str(), 1);
    EXPECT_TRUE(Keyring::SessionBusNamed());
    EXPECT_EQ(Keyring::Lookup(key), std::nullopt);
    EXPECT_THROW(Keyring::Store(key, "x", "test"), KeyringError);
}

// A bus that takes the connection and never answers holds a lookup no
// longer than its time limit.
TEST(KeyringTest, ABusThatNeverAnswersIsGivenUpOn) {
    TempDir dir;
    const std::string path = dir.File("silent-bus");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);  // connections wait in the backlog, never answered
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
    EXPECT_EQ(Keyring::Lookup(DatabasePasswordKey("/srv/db/x.fdb", "SYSDBA"), std::chrono::milliseconds(300)),
              std::nullopt);
    close(listener);
}
