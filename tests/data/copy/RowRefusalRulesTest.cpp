// Which failures of an insert refuse the row, and which end the run.
#include "data/common/Errors.h"

#include <ibase.h>
#include "data/common/Messages.h"
#include "data/copy/RowRefusalRules.h"

#include <gtest/gtest.h>

using namespace tolvane::data;

// Each code goes through two routes, by itself and as the only code of a ServerError, and both
// must agree. What the row's values, the table's constraints or a trigger raise refuses the row;
// disk, lock, connection and transaction failures don't. An unknown code and 0 come out false as
// well, so a code has to be recognised before it counts as a refusal.
TEST(RowRefusalRulesTest, ServerCodes) {
    struct Case {
        const char* what;
        long code;
        bool refusal;
    };
    const Case cases[] = {
        {"NOT NULL column", isc_not_valid, true},
        {"NOT NULL column, by name", isc_not_valid_for, true},
        {"CHECK constraint", isc_check_constraint, true},
        {"trigger keeping integrity", isc_integ_fail, true},
        {"primary or unique key", isc_unique_key_violation, true},
        {"unique index", isc_no_dup, true},
        {"foreign key", isc_foreign_key, true},
        {"conversion from text", isc_convert_error, true},
        {"overflow or truncation", isc_arith_except, true},
        {"string truncation", isc_string_truncation, true},
        {"numeric out of range", isc_numeric_out_of_range, true},
        {"date out of range", isc_date_range_exceeded, true},
        {"character not in the destination's set", isc_transliteration_failed, true},
        {"malformed string", isc_malformed_string, true},
        {"trigger's exception", isc_except, true},
        {"trigger's exception with text", isc_except2, true},
        {"disk or file", isc_io_error, false},
        {"lock conflict", isc_lock_conflict, false},
        {"deadlock", isc_deadlock, false},
        {"update conflict", isc_update_conflict, false},
        {"connection lost", isc_network_error, false},
        {"connection lost during the call", isc_lost_db_connection, false},
        {"server shut down", isc_shutdown, false},
        {"attachment shut down", isc_att_shutdown, false},
        {"transaction handle", isc_bad_trans_handle, false},
        {"cancelled", isc_cancelled, false},
        {"a code never seen", 335599999, false},
        {"no code", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsRowRefusalCode(c.code), c.refusal);
        // The text and the SQL code are the same for every case, so only the engine's code can
        // make the result differ.
        EXPECT_EQ(IsRowRefusal(ServerError("text", -1, c.code)), c.refusal);
    }
}

// A parameter the server can't take fails the statement as a "Dynamic SQL
// Error" that names the cause after it: the row's value is then the cause.
TEST(RowRefusalRulesTest, ADynamicSqlErrorRefusesTheRowWhenALaterCodeIsAVerdict) {
    struct Case {
        const char* what;
        std::vector<long> codes;
        bool refusal;
    };
    // The first three cases open with isc_dsql_error and isc_sqlerr, and a code after those two
    // refuses the row. The next two open alike but hold no such code, so they stay false. In the
    // last, isc_malformed_string would refuse if it came first, but behind isc_lock_conflict it
    // isn't looked at.
    const Case cases[] = {
        {"malformed string", {isc_dsql_error, isc_sqlerr, isc_malformed_string}, true},
        {"string truncation", {isc_dsql_error, isc_sqlerr, isc_arith_except, isc_string_truncation}, true},
        {"transliteration", {isc_dsql_error, isc_sqlerr, isc_transliteration_failed}, true},
        {"unknown column", {isc_dsql_error, isc_sqlerr, isc_dsql_field_err}, false},
        {"a statement that can't be prepared", {isc_dsql_error, isc_sqlerr, isc_command_end_err2}, false},
        {"no wrapper: only the first code counts", {isc_lock_conflict, isc_malformed_string}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsRowRefusal(ServerError("text", -303, c.codes)), c.refusal);
    }
}

// The line of a refusal that says why: after a "Dynamic SQL Error" and its
// SQL code, the line of the cause; otherwise the first.
TEST(RowRefusalRulesTest, TheCauseIsTheLineOfTheFirstVerdict) {
    struct Case {
        const char* message;
        std::vector<long> codes;
        const char* cause;
    };
    // Codes and message lines pair up by position: with isc_malformed_string third, the cause is
    // the third line. Where isc_arith_except and isc_string_truncation both refuse, the earlier
    // one picks the line. In the last case the verdict is the third code but the message has only
    // two lines, so the last line there is comes back.
    const Case cases[] = {
        {"Dynamic SQL Error\nSQL error code = -303\nMalformed string",
         {isc_dsql_error, isc_sqlerr, isc_malformed_string},
         "Malformed string"},
        {"Dynamic SQL Error\nSQL error code = -303\narithmetic exception, numeric overflow, or string "
         "truncation\nstring right truncation",
         {isc_dsql_error, isc_sqlerr, isc_arith_except, isc_string_truncation},
         "arithmetic exception, numeric overflow, or string truncation"},
        {"Operation violates CHECK constraint C on view or table T\nAt trigger 'CHECK_1'",
         {isc_check_constraint, isc_random},
         "Operation violates CHECK constraint C on view or table T"},
        {"Dynamic SQL Error\nSQL error code = -303", {isc_dsql_error, isc_sqlerr, isc_malformed_string},
         "SQL error code = -303"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(RefusalOf(ServerError(c.message, -303, c.codes)).Cause(), c.cause);
    }
    // A DataError brings no server codes to match with lines, and its one line is the cause.
    EXPECT_EQ(RefusalOf(DataError("Field 'A' must have a value")).Cause(), "Field 'A' must have a value");
}

// A failed check of the data layer has no server code, yet it must refuse the row like the
// server's own verdicts. A cancel must stay false, or it would pass for one more refused row and
// not end the run.
TEST(RowRefusalRulesTest, TheDataLayersOwnChecksRefuseACancelDoesNot) {
    EXPECT_TRUE(IsRowRefusal(DataError(FormatMessage(msg::FieldRequired, "NOMBRE"))));
    EXPECT_FALSE(IsRowRefusal(ImportCancelled()));
}
