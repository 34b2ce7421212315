#pragma once
// How a field's value is handed to the server as a statement parameter.

#include "data/values/FieldDef.h"
#include "data/values/Record.h"

#include <ibase.h>

#include <cstddef>

namespace tolvane::data {

// The parameter form of a field's slot: the type, length and scale the server
// is asked to accept, so that it converts the value to the column's own type.
void DescribeParam(XSQLVAR& v, const FieldDef& def, const Slot& slot);

// Values laid one after another in a message buffer start on 8-byte
// boundaries, where every type the server hands over can be read in place.
constexpr size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

}  // namespace tolvane::data
