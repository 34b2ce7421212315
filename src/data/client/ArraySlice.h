#pragma once
// Array columns: their shape, their values as slices, and the client
// library's calls that read and write those slices.
//
// An array's value travels whole, as a slice: every element in row-major
// order (the last subscript varying fastest), each in its type's binary form
// as the server gives it (numbers, dates, booleans as in a record). Texts
// come in the connection's character set, those of a NONE or OCTETS column
// too (the server counts a slot's characters by that set): a CHAR element in
// a slot of its characters times the set's widest character, blank-padded; a
// VARCHAR element as a zero-ended text in a slot two bytes longer than that.
// Within the data layer the slice is the field's value (a Value text).

#include "data/values/FieldDef.h"

#include <ibase.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::data {

class CatalogueSession;

// Whether the elements of this catalogue type can be held (every type but
// blobs and the old quad and D_FLOAT forms).
bool ArrayElementTypeKnown(int elementType);

// Makes `def` an array field of this shape, as a connection in
// `connectionCharsetId` gives it; charLength: the declared characters of a
// text element (0 when not known: the stored length stands in).
void DescribeArrayField(FieldDef& def, ArrayShape shape, int charLength, int connectionCharsetId);

// The shape of an array column from the catalogue's values of its domain.
ArrayShape ArrayShapeOf(int elementType, int scale, int length, int charsetId, std::vector<ArrayBound> bounds);

// Bytes of one element, and of a whole value, in an array field's slice.
size_t SliceElementBytes(const FieldDef& def);
size_t SliceBytes(const FieldDef& def);

// The bounds as declared after a type: "[4]" for 1 to 4, "[0:1,3:5]".
std::string BoundsText(const std::vector<ArrayBound>& bounds);

// The value for people, in UTF-8: "{1,2,3,4}", "{{1,2,3},{4,5,6}}", texts
// in double quotes ("\"" and "\\" escaped).
std::string ArrayText(const FieldDef& def, std::string_view slice);

// The slice of `from` in the form `to` takes, two fields of one shape: the
// same bytes when both get their texts in one character set, else each text
// converted. Nothing when a text holds a character `to`'s set lacks, or is not
// valid in `from`'s.
std::optional<std::string> ConvertSlice(const FieldDef& from, const FieldDef& to, std::string_view slice);

// The array columns' bounds of a table (by its catalogue name), by column name.
std::map<std::string, std::vector<ArrayBound>> ReadArrayBounds(CatalogueSession& catalogue,
                                                               const std::string& catalogueTable);

// The client library's description of an array column, as the catalogue
// declares it. Throws ServerError.
ISC_ARRAY_DESC LookUpArray(isc_db_handle* db, isc_tr_handle* tr, const std::string& relation,
                           const std::string& column);
// Makes the description read and write the slices of `def`: its texts in the
// form the field says.
void FitToField(ISC_ARRAY_DESC& desc, const FieldDef& def);
// The slice of the stored array of this id, into out. Throws ServerError.
void ReadSlice(isc_db_handle* db, isc_tr_handle* tr, const ISC_ARRAY_DESC& desc, const uint8_t* arrayId,
               size_t bytes, std::string& out);
// Stores a slice as a new array of the transaction; returns its id. Throws ServerError.
ISC_QUAD WriteSlice(isc_db_handle* db, isc_tr_handle* tr, const ISC_ARRAY_DESC& desc, std::string_view slice);

}  // namespace tolvane::data
