// A grid over a WIN1252 table: the texts show as their characters, and an
// edited cell is stored in the column's character set while every other
// cell keeps its bytes. Checked with the engine, byte for byte.
#include "RecordedMessages.h"
#include "ShownGrid.h"
#include "TestSupport.h"

#include "data/DataModule.h"
#include "data/common/Errors.h"
#include "forms/DBGrid.h"
#include "forms/DataGridModel.h"

#include <QTest>

#include <memory>

using namespace tolvane;
using namespace tolvane::data;
using forms::DataGridModel;
using forms::DBGrid;

namespace {

// The grid's texts must not depend on the character set the connection uses.
class GridCharsetTest : public ::testing::TestWithParam<const char*>, protected test::ShownOriginTable {
protected:
    void SetUp() override {
        db = std::make_unique<test::TestDatabase>(dir, "win1252.fdb", 3, "WIN1252");
        db->Execute("create table T (ID integer not null primary key, NOMBRE varchar(20), CIUDAD char(6), "
                    "CRUDO varchar(10) character set NONE, BYTES char(4) character set OCTETS, "
                    "NOTA blob sub_type text)");
        db->Execute({"insert into T values (1, _UTF8 'Año', _UTF8 'Peña', x'41F1', x'00FF10AB', _UTF8 'café ñ')",
                     "insert into T values (2, _UTF8 'Ñu', null, 'plain', null, null)",
                     "insert into T values (3, null, null, x'80', null, null)"});
        db->Release();
        Show(db->Path(), "T", [](Connection& c) {
            c.SetSQLDialect(3);
            c.SetCharacterSet(GetParam());
        });
    }
    void TearDown() override { Hide(); }
    QString Cell(int row, int column) const { return model->index(row, column).data().toString(); }
    // Every stored byte of row 1, as the engine gives it.
    std::vector<std::string> StoredBytes() {
        return db->Query(
            "select cast(NOMBRE as varchar(20) character set octets), cast(CIUDAD as varchar(6) character set "
            "octets), cast(CRUDO as varchar(10) character set octets), BYTES, hash(NOTA), octet_length(NOTA) "
            "from T where ID = 1")[0];
    }

    test::TempDir dir;
    std::unique_ptr<test::TestDatabase> db;
    test::RecordedMessages recorded;  // what the grid would show in a box
    QStringList errors;
};

}  // namespace

TEST_P(GridCharsetTest, ShowsTheCharacters) {
    EXPECT_EQ(Cell(0, 1), QString::fromUtf8("Año"));
    EXPECT_EQ(Cell(0, 2), QString::fromUtf8("Peña  "));  // CHAR(6) with its own blanks, no more
    // A NONE text shows as the connection's set when it decodes cleanly
    // (WIN1252), otherwise byte for byte (not valid UTF-8): the same here.
    EXPECT_EQ(Cell(0, 3), QString::fromUtf8("Añ"));
    EXPECT_EQ(Cell(0, 4), "00FF10AB");  // OCTETS in hexadecimal
    EXPECT_EQ(Cell(0, 5), QString::fromUtf8("café ñ"));
    EXPECT_EQ(Cell(1, 1), QString::fromUtf8("Ñu"));
    EXPECT_EQ(Cell(1, 3), "plain");
    // A NONE text is a text of the connection's set: in WIN1252 byte 80 is
    // the euro sign; not being UTF-8, it shows as its code otherwise.
    EXPECT_EQ(Cell(2, 3), GetParam() == std::string("WIN1252") ? QString::fromUtf8("€") : QString(QChar(0x80)));
}

TEST_P(GridCharsetTest, AnEditedCellIsStoredInTheColumnsSetAndNothingElseChanges) {
    const std::vector<std::string> before = StoredBytes();
    db->Release();
    ASSERT_EQ(before[0], "A\xF1o");
    ASSERT_EQ(before[2], "A\xF1");

    ASSERT_TRUE(model->setData(model->index(0, 1), QString::fromUtf8("Añejo €")));
    dm->IBTableOrigen.CheckBrowseMode();  // posted and committed, as leaving the row does
    EXPECT_TRUE(recorded.All().empty()) << recorded.Texts();
    std::vector<std::string> after = StoredBytes();
    db->Release();
    EXPECT_EQ(after[0], "A\xF1" "ejo \x80");
    after[0] = before[0];
    EXPECT_EQ(after, before);  // every other cell byte for byte as it was
    EXPECT_EQ(Cell(0, 1), QString::fromUtf8("Añejo €"));

    // A character WIN1252 lacks is refused, and the stored row stays.
    model->setData(model->index(0, 1), QString::fromUtf8("Ωmega"));
    try {
        dm->IBTableOrigen.CheckBrowseMode();
    } catch (const DataError& e) {
        errors << QString::fromUtf8(e.what());
    }
    dm->IBTableOrigen.Cancel();
    // Refused once: as the cell is set (a connection in WIN1252 can't carry
    // it, and the grid says so) or as the row posts (the server refuses it).
    for (const QString& e : recorded.Errors()) errors << e;
    EXPECT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_EQ(StoredBytes()[0], "A\xF1" "ejo \x80");
}

TEST_P(GridCharsetTest, TypingIntoANoneOrOctetsCellKeepsItsBytes) {
    ASSERT_TRUE(model->setData(model->index(1, 3), QString::fromUtf8("x\u00F1")));
    ASSERT_TRUE(model->setData(model->index(1, 4), "0A0B0C0D"));
    dm->IBTableOrigen.CheckBrowseMode();
    EXPECT_TRUE(recorded.All().empty()) << recorded.Texts();
    const auto row = db->Query("select cast(CRUDO as varchar(10) character set octets), BYTES from T where ID = 2")[0];
    // NONE takes the connection's encoding of the text; OCTETS the digits' bytes.
    EXPECT_EQ(row[0], GetParam() == std::string("UTF8") ? "x\xC3\xB1" : "x\xF1");
    EXPECT_EQ(row[1], "\x0A\x0B\x0C\x0D");
}

INSTANTIATE_TEST_SUITE_P(Connections, GridCharsetTest, ::testing::Values("UTF8", "WIN1252"),
                         [](const auto& info) { return std::string(info.param); });
