/*
 * Checks the test database helper by itself: what Execute writes, Query must read back as text,
 * with a numeric(9,2) 12.5 shown as "12.50" and a null as "<null>".
 */
#include "TestSupport.h"

using tolvane::test::TempDir;
using tolvane::test::TestDatabase;

TEST(TestSupportTest, CreatesDatabaseAndQueriesIt) {
    TempDir dir;
    TestDatabase db(dir, "smoke.fdb", 3);
    db.Execute("create table T (ID integer not null primary key, NAME varchar(10), AMOUNT numeric(9,2))");
    db.Execute("insert into T values (1, 'uno', 12.5)");
    db.Execute("insert into T values (2, null, null)");
    auto rows = db.Query("select ID, NAME, AMOUNT from T order by ID");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "uno", "12.50"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "<null>", "<null>"}));
}
