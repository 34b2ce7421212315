/*
 * Turns a data set into CSV text, with an optional last column of error texts. WriteCsv moves the
 * data set's own cursor from row to row, so the caller finds it elsewhere afterwards; each value
 * gets a text form chosen by its field's kind and then passes through CsvField, as the header
 * names do, which quotes where the format needs it.
 */
#include "Csv.h"

#include "data/client/ArraySlice.h"
#include "data/values/Charset.h"
#include "data/values/FieldDef.h"

namespace tolvane::tools {

std::string CsvField(const std::string& text) {
    if (text.empty()) return "\"\"";
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    // Quotes inside the text are doubled: a"b is written as "a""b", and a,b as "a,b".
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string ErrorColumnName(const data::DataSet& rows) {
    auto taken = [&rows](const std::string& name) {
        for (int i = 0; i < rows.FieldCount(); ++i)
            if (data::SameName(rows.Field(i).name, name)) return true;
        return false;
    };
    std::string name = "error";
    for (int n = 2; taken(name); ++n) name = "error_" + std::to_string(n);
    return name;
}

void WriteCsv(data::DataSet& rows, std::ostream& out, const std::vector<std::string>* errors, RowOrder order) {
    for (int i = 0; i < rows.FieldCount(); ++i) out << (i ? "," : "") << CsvField(rows.Field(i).name);
    if (errors) out << (rows.FieldCount() ? "," : "") << CsvField(ErrorColumnName(rows));
    out << "\r\n";
    // A data set that isn't active still gets its header line.
    if (!rows.Active()) return;
    rows.Last();  // every row read
    const int count = rows.RecordCount();
    for (int n = 0; n < count; ++n) {
        // With three rows, LastToFirst visits 2, 1, 0. The errors are looked up by `row`, not by
        // `n`, so each reason stays beside its own row in either order.
        const int row = order == RowOrder::FirstToLast ? n : count - 1 - n;
        rows.MoveTo(row);
        for (int i = 0; i < rows.FieldCount(); ++i) {
            if (i) out << ',';
            if (rows.IsNull(i)) continue;
            const data::Value v = rows.GetValue(i);
            const data::FieldDef& field = rows.Field(i);
            if (field.kind == data::FieldKind::BinaryBlob)
                out << CsvField(data::HexDigits(v.AsText()));
            else if (field.kind == data::FieldKind::Array)
                out << CsvField(data::ArrayText(field, v.AsText()));
            else if (field.kind == data::FieldKind::Text || field.kind == data::FieldKind::TextBlob)
                out << CsvField(data::TextForPeople(v.AsText(), field.charsetId, field.connectionCharsetId));
            else
                out << CsvField(v.ToText());
        }
        if (errors) {
            if (rows.FieldCount()) out << ',';
            if (static_cast<size_t>(row) < errors->size()) out << CsvField((*errors)[static_cast<size_t>(row)]);
        }
        out << "\r\n";
    }
}

}  // namespace tolvane::tools
