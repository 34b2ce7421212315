#pragma once
// The cursors room: data sets (the table cursor and the memory table). It may
// use the client room and those below it.
//
// The common behaviour of table cursors and the memory table: a field list,
// rows read into memory, a current row, and one row at a time being edited.
//
// Rows are numbered from 0 and fields too. Every failure is a DataError (or a
// ServerError from a table cursor) with the message users see; messages about
// the whole data set are prefixed with its name and ": ".

#include "data/values/FieldCodec.h"
#include "data/values/FieldDef.h"
#include "data/values/Record.h"
#include "data/values/Value.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::data {

class DataSet;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// Told of changes, for instance by a grid model. Called on the thread that
// changed the data set; an observer must not throw.
class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    virtual void DataSetStateChanged(DataSet&) {}
    // Opened, closed, reread or emptied: rows and fields may all differ.
    virtual void DataSetReset(DataSet&) {}
    virtual void DataSetRowsRead(DataSet&, int first, int count) {}
    virtual void DataSetRowInserted(DataSet&, int row) {}
    virtual void DataSetRowRemoved(DataSet&, int row) {}
    virtual void DataSetRowChanged(DataSet&, int row) {}
};

class DataSet {
public:
    explicit DataSet(std::string name);
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // The object's name, used as the prefix of its messages.
    const std::string& Name() const { return name_; }

    bool Active() const { return state_ != DataSetState::Inactive; }
    DataSetState State() const { return state_; }
    // A data set that takes no changes (a view, a system table).
    virtual bool ReadOnly() const { return false; }

    // Fields of the open data set; after closing, those of its last opening.
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const FieldDef& Field(int i) const { return fields_[static_cast<size_t>(i)]; }
    const std::vector<FieldDef>& Fields() const { return fields_; }
    int FindField(std::string_view name) const;   // -1 when there is none; letter case ignored
    int FieldIndex(std::string_view name) const;  // throws "<name>: Field '<x>' not found"

    // Rows read into memory so far (a table cursor reads on demand).
    int RecordCount() const { return rows_.Count(); }
    bool AllRowsRead() const;
    // Reads up to maxRows more rows; returns how many came.
    int ReadMoreRows(int maxRows);

    // Forgets the rows read so far, so that the rows read next take their
    // place: a data set read once from start to end then holds only the rows
    // in hand, whatever its size. No row is current until more are read.
    void DiscardRowsRead();

    // Navigation. Eof() is true after Next() from the last row and on an empty
    // data set; RecNo() is -1 when there is no current row.
    int RecNo() const { return current_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const;
    void First();
    void Next();
    void Prior();
    void Last();
    void MoveTo(int row);  // reads up to that row when needed; no move past the end

    // Values of the current row; while editing, of the row being edited.
    bool IsNull(int field) const;
    Value GetValue(int field) const;
    // Converts and stores a value (see FieldCodec.h); an empty text clears
    // the field unless kept. Fails, leaving the field as it was, with
    // "Invalid value for field '%s'" or, on a computed field, "Field '%s'
    // cannot be modified". An array takes its slice (ArraySlice.h) as a text
    // of the slice's size.
    void SetValue(int field, const Value& value, EmptyText empty = EmptyText::IsNull);
    // The same, but a value the field can't take (converted or in range) is
    // no failure: its fault is returned, the field left as it was. Other
    // failures are those of SetValue.
    ValueFault TakeValue(int field, const Value& value, EmptyText empty = EmptyText::IsNull);
    // Stores blob contents without a copy into a Value. Empty contents clear
    // the field unless kept, which stores an empty blob.
    void SetBlobContent(int field, std::string_view content, EmptyText empty = EmptyText::IsNull);

    // Values of any row read so far, without moving; the row being edited
    // shows its pending values.
    bool IsNullAt(int row, int field) const;
    Value GetValueAt(int row, int field) const;

    // Editing. Insert() places the new row before the current one, Append()
    // after the last row read; either posts or drops a pending edit first.
    void Append();
    void Insert();
    void Edit();
    // Checks required fields ("Field '%s' must have a value"), stores the row
    // and runs AfterPost. A refused post leaves the row pending.
    void Post();
    void Cancel();
    // Deletes the current row and runs AfterDelete.
    void Delete();
    bool Modified() const { return modified_; }
    // Where the pending row stands: the row being edited, or the position a
    // new row takes when posted; -1 while browsing.
    int EditingRow() const;
    // Posts a changed pending row, drops an unchanged one.
    void CheckBrowseMode();

    std::function<void(DataSet&)> AfterPost;
    std::function<void(DataSet&)> AfterDelete;

    void AddObserver(DataSetObserver* observer);
    void RemoveObserver(DataSetObserver* observer);

    // Contents of a blob of this data set, by the id its field holds.
    virtual void ReadBlobInto(const uint8_t* blobId, std::string& out) const { out = ReadBlob(blobId); }
    // The slice of an array field's value (ArraySlice.h), by the id the field holds.
    virtual void ReadArrayInto(int field, const uint8_t* arrayId, std::string& out) const {
        out = ReadArray(field, arrayId);
    }

    // Direct access for code that copies whole rows between data sets.
    const RecordLayout& Layout() const { return layout_; }
    RecordView CurrentRecord() const;
    EditRow& PendingRow() { return edit_; }
    // Marks the pending row as changed after a direct write into PendingRow().
    void MarkModified() { modified_ = true; }
    // Marks the pending row as one that must not be stored as it is (a value
    // could not be taken without changing it): its Post fails with `message`,
    // the first one given. A new row, an edit or a cancel clears the mark.
    void RefusePendingRow(std::string message) {
        if (refusal_.empty()) refusal_ = std::move(message);
    }
    // Whether the pending row was marked refused since it began.
    bool PendingRowRefused() const { return !refusal_.empty(); }
    // The first required field the pending row leaves NULL, or -1: the
    // check a post makes before anything is sent.
    int FirstMissingRequiredField() const;

protected:
    // Opens with these fields: no rows, state Browse.
    void BeginOpen(std::vector<FieldDef> fields, RecordLayout layout);
    // Ends the opening: the first row is current (reading it if needed).
    void EndOpen();
    // Releases the rows; the fields stay.
    void ReleaseRows();
    void SetState(DataSetState state);
    void RequireActive() const;
    void RequireBrowse();
    void Fail(std::string_view message) const;  // throws "<name>: message"

    // Reads up to maxRows rows from the source into rows_; returns how many.
    virtual int FetchFromSource(int maxRows) { return 0; }
    virtual bool SourceExhausted() const { return true; }
    // Stores the pending row at the source (insert or update); throws when refused.
    virtual void StoreRow(EditRow& row, bool inserting) {}
    virtual void RemoveFromSource(RecordView record) {}
    // Contents of a blob held by id; writing one fills the id slot.
    virtual std::string ReadBlob(const uint8_t* blobId) const { return {}; }
    virtual void WriteBlob(int field, std::string_view content, EditRow& row) {}
    // The slice of an array field's value held by id; writing one fills the id slot.
    virtual std::string ReadArray(int field, const uint8_t* arrayId) const { return {}; }
    virtual void WriteArray(int field, std::string_view slice, EditRow& row) {}

    // Packs a row into the row store.
    uint8_t* PackRecord(const EditRow& row);
    size_t TypicalRecordSize() const { return layout_.FixedSize() + 48; }

    void NotifyReset();
    void NotifyRowsRead(int first, int count);
    void NotifyRowInserted(int row);
    void NotifyRowRemoved(int row);
    void NotifyRowChanged(int row);

    std::string name_;
    std::vector<FieldDef> fields_;
    RecordLayout layout_;
    RowStore rows_;
    EditRow edit_;

private:
    Value ReadField(const RecordLayout& layout, int field, bool isNull, const uint8_t* fixed,
                    std::string_view bytes) const;
    void BeginEditing(DataSetState state, int position);
    void RequireField(int field) const;

    DataSetState state_ = DataSetState::Inactive;
    int current_ = -1;
    bool eof_ = true;
    bool modified_ = false;
    int insertAt_ = -1;
    std::string refusal_;
    std::vector<DataSetObserver*> observers_;
};

}  // namespace tolvane::data
