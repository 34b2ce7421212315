#pragma once
// How a field's value is handed to the server as a statement parameter.

#include "data/FieldDef.h"
#include "data/Record.h"

#include <ibase.h>

namespace tolvane::data {

// The parameter form of a field's slot: the type, length and scale the server
// is asked to accept, so that it converts the value to the column's own type.
void DescribeParam(XSQLVAR& v, const FieldDef& def, const Slot& slot);

}  // namespace tolvane::data
