#pragma once
// A table kept in memory: column definitions, rows and a current row.
// Closing discards the rows and keeps the columns.

#include "data/cursors/DataSet.h"

#include <string>
#include <vector>

namespace tolvane::data {

class TableCursor;

class MemoryTable : public DataSet {
public:
    explicit MemoryTable(std::string name);

    // Takes copies of the cursor's column definitions: those of its last
    // opening, or, for a cursor not opened since its TableName was set, those
    // of the system tables. Fails with "<name>: Cannot perform this operation
    // on an open dataset" while open.
    void DefineColumnsLike(TableCursor& cursor);
    void DefineColumns(std::vector<FieldDef> fields);

    void Open();   // no rows
    void Close();  // rows discarded, columns kept

private:
    void RequireClosed() const;
};

// The record layout a memory table gives these fields: values in their
// kind's natural form, texts, blob contents and array slices held in the record.
RecordLayout MemoryLayout(const std::vector<FieldDef>& fields);

}  // namespace tolvane::data
