#pragma once
// Refused rows as CSV (RFC 4180): a header of field names, one line per row,
// CR LF line ends. NULL is an empty field; an empty text is "" so the two
// stay apart; binary blobs are written in hexadecimal, arrays as their
// elements in braces ({1,2,3}). Texts are written in UTF-8 whatever their
// character set (see TextForPeople).

#include "data/cursors/DataSet.h"

#include <ostream>
#include <string>
#include <vector>

namespace tolvane::tools {

std::string CsvField(const std::string& text);

// The name of the column of refusal reasons: "error", or when the data set
// has a field of that name (letter case ignored), "error_2", "error_3", ...,
// the first that none has.
std::string ErrorColumnName(const data::DataSet& rows);

enum class RowOrder { FirstToLast, LastToFirst };

// Writes every row of the data set as CSV, from the first or from the last.
// With `errors` (one text per row, in the data set's row order) a last column
// named ErrorColumnName holds them; a row without one gets an empty field.
void WriteCsv(data::DataSet& rows, std::ostream& out, const std::vector<std::string>* errors = nullptr,
              RowOrder order = RowOrder::FirstToLast);

}  // namespace tolvane::tools
