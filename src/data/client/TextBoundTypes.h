#pragma once
// The types of Firebird 4 and later (INT128 and NUMERIC/DECIMAL of 19 to 38
// digits, DECFLOAT, TIME and TIMESTAMP WITH TIME ZONE) travel as text: every
// attachment asks the server to describe them, in results and parameters, as
// VARCHAR in the connection's character set, and to convert them both ways
// itself. The server's texts are exact (every digit, a DECFLOAT's exponent as
// stored, NaN, sNaN, Infinity, -0, the zone as stored), and the same whichever
// client library is loaded: Firebird 3's, which knows none of these types, or
// Firebird 4's and 5's. Servers before 4 ignore the request.

#include <optional>
#include <string>

namespace tolvane::data {

// The database parameter (isc_dpb_set_bind and its rules) that asks for it.
std::string TextBindingParameter();

// A catalogue type the server gives as text: its declared name and the
// characters its text takes at most.
struct TextBoundType {
    std::string name;  // "INT128", "NUMERIC(38,4)", "DECFLOAT(34)", "TIME WITH TIME ZONE", ...
    int characters = 0;
};

// For RDB$FIELDS' type, sub-type, precision and scale; nothing for the types
// that keep their own form.
std::optional<TextBoundType> TextBoundTypeOf(int fieldType, int subType, int precision, int scale);

// The name of a catalogue type, for the types the program can't read or
// write as well: "DECFLOAT(16)", "TYPE 9".
std::string CatalogueTypeName(int fieldType, int subType, int precision, int scale);

}  // namespace tolvane::data
