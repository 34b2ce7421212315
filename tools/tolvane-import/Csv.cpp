#include "Csv.h"

#include "data/Charset.h"

namespace tolvane::tools {
namespace {

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

std::string CsvField(const std::string& text) {
    if (text.empty()) return "\"\"";
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void WriteCsv(data::DataSet& rows, std::ostream& out) {
    for (int i = 0; i < rows.FieldCount(); ++i) out << (i ? "," : "") << CsvField(rows.Field(i).name);
    out << "\r\n";
    if (!rows.Active()) return;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        for (int i = 0; i < rows.FieldCount(); ++i) {
            if (i) out << ',';
            if (rows.IsNull(i)) continue;
            const data::Value v = rows.GetValue(i);
            const data::FieldDef& field = rows.Field(i);
            if (field.kind == data::FieldKind::BinaryBlob)
                out << CsvField(Hex(v.AsText()));
            else if (field.kind == data::FieldKind::Text || field.kind == data::FieldKind::TextBlob)
                out << CsvField(data::TextForPeople(v.AsText(), field.charsetId, field.connectionCharsetId));
            else
                out << CsvField(v.ToText());
        }
        out << "\r\n";
    }
}

}  // namespace tolvane::tools
