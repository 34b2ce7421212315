/*
 * Checks that protected bytes open again under the key that sealed them and under no other, and
 * that failures never cost the user that key. Protect makes the key file on first use, while
 * Unprotect only reads it and answers with an empty optional when a blob can't be opened. Both
 * find the key through the configuration folder, so a test acts as another user by switching that
 * folder. A damaged key file is an error for Protect, reported by an exception.
 */
#include "platform/DataProtection.h"

#include "platform/AppPaths.h"

#include "TempConfigHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <thread>
#include <vector>

using tolvane::platform::DataProtection;
using tolvane::platform::DataProtectionError;

namespace {

class DataProtectionTest : public ::testing::Test {
protected:
    // Built anew for each test, so each starts in a folder that has no key yet.
    tolvane::test::TempConfigHome home;
};

TEST_F(DataProtectionTest, ProtectedBytesOpenToThemselves) {
    // The length 8 is given because a plain literal would end at the NUL, after "with". The last
    // literal is split so that the "a" isn't read as a further digit of the hex escape.
    const QByteArray cases[] = {"", "masterkey", QByteArray("with\0nul", 8), QByteArray(100000, 'x'),
                                QString::fromUtf8("contrase\xC3\xB1" "a").toUtf8()};
    for (const QByteArray& plain : cases) {
        SCOPED_TRACE(plain.left(20).toStdString());
        const QByteArray blob = DataProtection::Protect(plain);
        auto opened = DataProtection::Unprotect(blob);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(*opened, plain);
    }
}

TEST_F(DataProtectionTest, BlobHidesThePlainTextAndDiffersEachTime) {
    const QByteArray plain = "masterkey";
    const QByteArray first = DataProtection::Protect(plain);
    const QByteArray second = DataProtection::Protect(plain);
    EXPECT_FALSE(first.contains(plain));
    // The same text under the same key must still give different blobs, or equal passwords could
    // be recognised by comparing them.
    EXPECT_NE(first, second);
}

TEST_F(DataProtectionTest, KeyIsMadeOnFirstUseAndPrivate) {
    const QString keyFile = DataProtection::KeyFile();
    EXPECT_EQ(keyFile, home.ConfigDir() + "/protection.key");
    // Runs before anything is protected, while there is no key file to open with.
    EXPECT_FALSE(DataProtection::Unprotect(QByteArray(80, '\1')).has_value());
    EXPECT_FALSE(QFile::exists(keyFile)) << "opening must not make a key";

    DataProtection::Protect("x");
    const QFileInfo info(keyFile);
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 32);
    // Masks out reading and writing by the owner, which Qt reports also as the current user's
    // rights. Any bit left over, such as group read, fails the check.
    EXPECT_EQ(info.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
}

TEST_F(DataProtectionTest, AnotherUsersBlobOpensToNothing) {
    const QByteArray blob = DataProtection::Protect("masterkey");
    {
        // Takes over the configuration folder until the block ends. The first folder and its key
        // are then back in use, so the same blob opens again below.
        tolvane::test::TempConfigHome otherUser;
        DataProtection::Protect("their own");  // the other user has a key of their own
        EXPECT_FALSE(DataProtection::Unprotect(blob).has_value());
    }
    EXPECT_EQ(DataProtection::Unprotect(blob), QByteArray("masterkey"));
}

TEST_F(DataProtectionTest, DamagedBlobsOpenToNothing) {
    const QByteArray blob = DataProtection::Protect("masterkey");
    QByteArray flippedLast = blob;
    flippedLast[flippedLast.size() - 1] = char(flippedLast.back() ^ 1);
    QByteArray flippedNonce = blob;
    flippedNonce[5] = char(flippedNonce[5] ^ 0x80);
    QByteArray otherVersion = blob;
    otherVersion[0] = 2;
    // One changed bit is enough to spoil a blob, wherever it sits: the last byte, byte 5 and the
    // first byte are each tried, besides cut and foreign data.
    const QByteArray damaged[] = {{}, "masterkey", blob.left(blob.size() - 1), blob.left(20),
                                  flippedLast, flippedNonce, otherVersion};
    for (const QByteArray& b : damaged) EXPECT_FALSE(DataProtection::Unprotect(b).has_value());
}

TEST_F(DataProtectionTest, DamagedKeyFileIsNeverReplaced) {
    DataProtection::Protect("x");
    const QString keyFile = DataProtection::KeyFile();
    {
        // The block closes the file, so the five bytes are on disk before Protect reads them.
        QFile f(keyFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("short");
    }
    // Making a fresh key here would leave everything sealed with the old one closed for good, so
    // Protect must throw and leave the file as it found it.
    EXPECT_THROW(DataProtection::Protect("secret"), DataProtectionError);
    QFile f(keyFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("short"));
}

TEST_F(DataProtectionTest, CopiesStartingAtOnceAgreeOnOneKey) {
    tolvane::platform::AppPaths::ConfigDir();  // the folder, before the threads start
    // Sized before the threads start, so each writes its own element and no lock is needed.
    std::vector<QByteArray> blobs(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < blobs.size(); ++i)
        threads.emplace_back([&blobs, i] { blobs[i] = DataProtection::Protect(QByteArray::number(qulonglong(i))); });
    for (auto& t : threads) t.join();
    // If two threads had each kept a key of their own, only the blobs sealed with the one left in
    // the file would open.
    for (size_t i = 0; i < blobs.size(); ++i) EXPECT_EQ(DataProtection::Unprotect(blobs[i]), QByteArray::number(qulonglong(i)));
}

}  // namespace
