#include "data/copy/RowRefusalRules.h"

#include "data/common/Errors.h"

#include <ibase.h>

#include <algorithm>
#include <iterator>

namespace tolvane::data {

bool IsRowRefusalCode(long engineCode) {
    // Listed rather than excluded: a code nobody thought of ends the run,
    // which loses nothing, instead of storing part of the rows.
    static constexpr long kRowVerdicts[] = {
        isc_not_valid,               // NOT NULL column, domain check
        isc_not_valid_for,           // the same, named by column
        isc_check_constraint,        // CHECK constraint
        isc_integ_fail,              // a trigger keeping the data sound
        isc_unique_key_violation,    // PRIMARY or UNIQUE KEY
        isc_no_dup,                  // unique index
        isc_foreign_key,             // FOREIGN KEY
        isc_convert_error,           // conversion from text
        isc_arith_except,            // numeric overflow, string truncation
        isc_string_truncation,       //
        isc_numeric_out_of_range,    //
        isc_date_range_exceeded,     //
        isc_transliteration_failed,  // a character the destination's set can't hold
        isc_malformed_string,        //
        isc_expression_eval_err,     // an expression of a check or default on these values
        isc_except,                  // an exception raised by a trigger
        isc_except2,                 //
        isc_random,                  // a trigger's own message
    };
    return std::find(std::begin(kRowVerdicts), std::end(kRowVerdicts), engineCode) != std::end(kRowVerdicts);
}

bool IsRowRefusalCodes(const std::vector<long>& engineCodes) {
    if (engineCodes.empty()) return false;
    if (IsRowRefusalCode(engineCodes.front())) return true;
    // A value the server can't take as a statement's parameter (a malformed
    // string, a conversion) fails the call as a "Dynamic SQL Error" whose
    // later codes say why.
    if (engineCodes.front() != isc_dsql_error) return false;
    return std::any_of(engineCodes.begin() + 1, engineCodes.end(), IsRowRefusalCode);
}

bool IsRowRefusal(const DataError& error) {
    if (dynamic_cast<const ImportCancelled*>(&error)) return false;
    const auto* server = dynamic_cast<const ServerError*>(&error);
    return !server || IsRowRefusalCodes(server->EngineCodes());
}

int CauseLine(const std::vector<long>& engineCodes) {
    // The server's text has a line for each code, in their order.
    if (engineCodes.empty() || engineCodes.front() != isc_dsql_error) return 0;
    const auto cause = std::find_if(engineCodes.begin() + 1, engineCodes.end(), IsRowRefusalCode);
    return cause == engineCodes.end() ? 0 : static_cast<int>(cause - engineCodes.begin());
}

RowRefusal RefusalOf(const DataError& error) {
    RowRefusal refusal{error.what()};
    if (const auto* server = dynamic_cast<const ServerError*>(&error)) {
        refusal.sqlCode = static_cast<int>(server->SqlCode());
        refusal.engineCode = server->EngineCode();
        refusal.causeLine = CauseLine(server->EngineCodes());
    }
    return refusal;
}

}  // namespace tolvane::data
