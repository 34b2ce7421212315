#pragma once
// Refused rows as CSV (RFC 4180): a header of field names, one line per row,
// CR LF line ends. NULL is an empty field; an empty text is "" so the two
// stay apart; binary blobs are written in hexadecimal. Texts are written in
// UTF-8 whatever their character set (see TextForPeople).

#include "data/DataSet.h"

#include <ostream>
#include <string>

namespace tolvane::tools {

std::string CsvField(const std::string& text);
// Writes every row of the data set, from the first, as CSV.
void WriteCsv(data::DataSet& rows, std::ostream& out);

}  // namespace tolvane::tools
