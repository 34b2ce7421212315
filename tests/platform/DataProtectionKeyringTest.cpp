// The data protection key in a real Secret Service (gnome-keyring-daemon on a
// session bus of the test's own; one a process, as a program has one session
// bus all its life): a key file moved into it with every value
// protected before still opening, a new key made there, and a keyring that
// is locked or a bus that is gone never costing a value.
#include "platform/DataProtection.h"

#include "SecretServiceSession.h"
#include "SessionVariables.h"
#include "TempConfigHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using tolvane::platform::DataProtection;
using tolvane::platform::DataProtectionError;
using tolvane::test::SecretServiceSession;
using tolvane::test::SessionVariables;
using tolvane::test::TempDir;

namespace {

class DataProtectionKeyringTest : public ::testing::Test {
protected:
    QString Mark() const { return home_.ConfigDir() + "/protection.key.in-keyring"; }
    std::string KeptKey(const SecretServiceSession& session) const {
        return session
            .Run("secret-tool lookup service data-protection-key database '" + home_.ConfigDir().toStdString() + "'")
            .value_or("");
    }

    SessionVariables variables_;
    tolvane::test::TempConfigHome home_;
    TempDir keyringDir_;
};

TEST_F(DataProtectionKeyringTest, KeyFileMovesIntoTheKeyringAndOldValuesStillOpen) {
    // A start without a keyring: the key in its file, as always.
    const QByteArray before = DataProtection::Protect("contrase\xc3\xb1" "a antigua");
    ASSERT_TRUE(QFile::exists(DataProtection::KeyFile()));
    QFile file(DataProtection::KeyFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray fileKey = file.readAll();
    file.close();

    {
        TOLVANE_REQUIRE_SECRET_SERVICE(session, keyringDir_);
        session.Enter();
        // The first start that finds both: the old value opens, the key has
        // gone into the keyring and the file is removed.
        EXPECT_EQ(DataProtection::Unprotect(before), QByteArray("contrase\xc3\xb1" "a antigua"));
        EXPECT_FALSE(QFile::exists(DataProtection::KeyFile()));
        EXPECT_TRUE(QFile::exists(Mark()));
        EXPECT_EQ(KeptKey(session), fileKey.toHex().toStdString());
        // From now on the key comes from the keyring alone.
        EXPECT_EQ(DataProtection::Unprotect(before), QByteArray("contrase\xc3\xb1" "a antigua"));
        const QByteArray after = DataProtection::Protect("nueva");
        EXPECT_EQ(DataProtection::Unprotect(after), QByteArray("nueva"));
        EXPECT_FALSE(QFile::exists(DataProtection::KeyFile())) << "no file is made again";
    }
    // Without the keyring the key is not at hand: values open to nothing and
    // no new key replaces it.
    variables_.LeaveBus();
    EXPECT_EQ(DataProtection::Unprotect(before), std::nullopt);
    EXPECT_THROW(DataProtection::Protect("x"), DataProtectionError);
    EXPECT_FALSE(QFile::exists(DataProtection::KeyFile()));
}

TEST_F(DataProtectionKeyringTest, NewSettingsMakeTheirKeyInTheKeyring) {
    TOLVANE_REQUIRE_SECRET_SERVICE(session, keyringDir_);
    session.Enter();
    const QByteArray blob = DataProtection::Protect("masterkey");
    EXPECT_EQ(DataProtection::Unprotect(blob), QByteArray("masterkey"));
    EXPECT_FALSE(QFile::exists(DataProtection::KeyFile()));
    EXPECT_EQ(KeptKey(session).size(), 64u);
    // Another settings folder has a key of its own.
    tolvane::test::TempConfigHome other;
    EXPECT_EQ(DataProtection::Unprotect(blob), std::nullopt);
    home_.Activate();
    EXPECT_EQ(DataProtection::Unprotect(blob), QByteArray("masterkey"));
}

// A locked keyring is passed over: the key file stays and is used.
TEST_F(DataProtectionKeyringTest, LockedKeyringLeavesTheKeyFile) {
    const QByteArray before = DataProtection::Protect("antes");
    TOLVANE_REQUIRE_SECRET_SERVICE(session, keyringDir_, SecretServiceSession::Keyring::Locked);
    session.Enter();
    EXPECT_EQ(DataProtection::Unprotect(before), QByteArray("antes"));
    EXPECT_EQ(DataProtection::Unprotect(DataProtection::Protect("luego")), QByteArray("luego"));
    EXPECT_TRUE(QFile::exists(DataProtection::KeyFile()));
    EXPECT_FALSE(QFile::exists(Mark()));
}

// A bus named but not there: the key file, as without one.
TEST_F(DataProtectionKeyringTest, BusThatIsGoneLeavesTheKeyFile) {
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + keyringDir_.File("no-bus")).c_str(), 1);
    const QByteArray blob = DataProtection::Protect("x");
    EXPECT_EQ(DataProtection::Unprotect(blob), QByteArray("x"));
    EXPECT_TRUE(QFile::exists(DataProtection::KeyFile()));
}

// A bus that takes the connection and never answers: each call gives up
// after its time limit, the keyring is given up for the process, and the key
// file serves as without a keyring; once the key is in the keyring, such a
// bus leaves it unavailable and no file is made in its place.
TEST_F(DataProtectionKeyringTest, BusThatNeverAnswersIsGivenUp) {
    // Connections wait in the socket's backlog: nobody reads them.
    const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un at{AF_UNIX, {}};
    keyringDir_.File("silent-bus").copy(at.sun_path, sizeof at.sun_path - 1);
    ASSERT_TRUE(silent >= 0 && bind(silent, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
                listen(silent, 8) == 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + keyringDir_.File("silent-bus")).c_str(), 1);
    const QByteArray blob = DataProtection::Protect("x");
    EXPECT_EQ(DataProtection::Unprotect(blob), QByteArray("x"));
    EXPECT_TRUE(QFile::exists(DataProtection::KeyFile()));
    EXPECT_FALSE(QFile::exists(Mark()));

    tolvane::test::TempConfigHome moved;
    QFile mark(moved.ConfigDir() + "/protection.key.in-keyring");
    ASSERT_TRUE(QDir().mkpath(moved.ConfigDir()) && mark.open(QIODevice::WriteOnly));
    mark.close();
    EXPECT_EQ(DataProtection::Unprotect(blob), std::nullopt);
    EXPECT_THROW(DataProtection::Protect("y"), DataProtectionError);
    EXPECT_FALSE(QFile::exists(DataProtection::KeyFile()));
    close(silent);
}

}  // namespace
