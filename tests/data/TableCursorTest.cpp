/*
 * Fills a table with its keys out of order, then checks that a forward walk returns them sorted
 * and that the cursor generates the expected select and insert texts.
 */
#include "CursorFixture.h"

using namespace tolvane::data;
using namespace tolvane::test;

class TableCursorTest : public DatabaseFixture {};

TEST_F(TableCursorTest, ReadsRowsInKeyOrder) {
    db->Execute({"create table CLIENTES (ID integer not null primary key, NOMBRE varchar(20))",
                 "insert into CLIENTES values (3, 'tres')", "insert into CLIENTES values (1, 'uno')",
                 "insert into CLIENTES values (2, 'dos')"});
    Open("CLIENTES");
    std::vector<std::string> seen;
    // Keys were inserted as 3, 1, 2, so insertion order can't pass.
    for (cursor->First(); !cursor->Eof(); cursor->Next()) seen.push_back(Text("NOMBRE"));
    EXPECT_EQ(seen, (std::vector<std::string>{"uno", "dos", "tres"}));
    EXPECT_EQ(cursor->SelectSQL(),
              "select CLIENTES.*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from CLIENTES order by ID");
    EXPECT_EQ(cursor->InsertSQL(), "insert into CLIENTES (ID, NOMBRE) values (:ID, :NOMBRE)");
}
