/*
 * Holds the rows read so far from a source, a current position among them, and one edit row apart
 * from them. Moving past the rows held fetches more, while edits gather in the edit row until Post
 * stores them in the source and then in memory. Opening runs BeginOpen, then EndOpen, and
 * ReleaseRows ends it. Moving away from a row being edited first posts it if it was modified, or
 * cancels it. Observers hear of state changes and of rows read, inserted, changed or removed.
 */
#include "data/cursors/DataSet.h"

#include "data/client/ArraySlice.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/values/FieldCodec.h"

#include <algorithm>

namespace tolvane::data {

DataSet::DataSet(std::string name) : name_(std::move(name)) {}

DataSet::~DataSet() = default;

// A linear search in field order, so the first match wins when two fields share a name.
int DataSet::FindField(std::string_view name) const {
    for (int i = 0; i < FieldCount(); ++i)
        if (SameName(fields_[static_cast<size_t>(i)].name, name)) return i;
    return -1;
}

int DataSet::FieldIndex(std::string_view name) const {
    int i = FindField(name);
    if (i < 0) Fail(FormatMessage(msg::FieldNotFound, name));
    return i;
}

void DataSet::Fail(std::string_view message) const { throw DataError(Prefixed(name_, message)); }

void DataSet::RequireActive() const {
    if (!Active()) Fail(msg::DataSetClosed);
}

void DataSet::RequireField(int field) const {
    if (field < 0 || field >= FieldCount())
        throw DataError(Prefixed(name_, "Field index out of range (" + std::to_string(field) + ")"));
}

bool DataSet::AllRowsRead() const { return !Active() || SourceExhausted(); }

// The count taken before the fetch is the index of the first new row: with 200 rows held and 50
// fetched, observers are told (200, 50). A closed set or an exhausted source gives 0, which the
// loops and moves here take as the end.
int DataSet::ReadMoreRows(int maxRows) {
    if (!Active() || SourceExhausted() || maxRows <= 0) return 0;
    const int first = rows_.Count();
    const int got = FetchFromSource(maxRows);
    if (got > 0) NotifyRowsRead(first, got);
    return got;
}

// Drops the rows held without rewinding the source, so a following First or Next goes on with what
// the source yields next. A modified edit is posted before the rows go.
void DataSet::DiscardRowsRead() {
    RequireActive();
    CheckBrowseMode();
    rows_.Clear();
    current_ = -1;
    eof_ = true;
    NotifyReset();
}

// Holding no rows is not enough, since the source may still have some to give, as after
// DiscardRowsRead.
bool DataSet::IsEmpty() const { return rows_.Count() == 0 && SourceExhausted(); }

void DataSet::BeginOpen(std::vector<FieldDef> fields, RecordLayout layout) {
    fields_ = std::move(fields);
    layout_ = std::move(layout);
    rows_.Clear();
    edit_.Reset(layout_);
    current_ = -1;
    eof_ = true;
    modified_ = false;
    insertAt_ = -1;
}

void DataSet::EndOpen() {
    // The state changes before the first fetch because ReadMoreRows returns 0 while the set is not
    // active.
    SetState(DataSetState::Browse);
    if (rows_.Count() == 0) ReadMoreRows(1);
    current_ = rows_.Count() > 0 ? 0 : -1;
    eof_ = current_ < 0;
    NotifyReset();
}

// A pending edit is dropped here, not posted. The fields are reset before observers are called, so
// they find no rows and no current position.
void DataSet::ReleaseRows() {
    const bool wasActive = Active();
    rows_.Clear();
    current_ = -1;
    eof_ = true;
    modified_ = false;
    insertAt_ = -1;
    if (wasActive) {
        SetState(DataSetState::Inactive);
        NotifyReset();
    }
}

void DataSet::SetState(DataSetState state) {
    if (state_ == state) return;
    state_ = state;
    // The loop runs over a copy, so an observer may add or remove observers during the call
    // without upsetting it. One removed during the round can still be called in it, and so has to
    // outlive the round; the Notify methods work the same way.
    for (auto* o : std::vector<DataSetObserver*>(observers_)) o->DataSetStateChanged(*this);
}

void DataSet::First() {
    RequireActive();
    CheckBrowseMode();
    if (rows_.Count() == 0) ReadMoreRows(1);
    current_ = rows_.Count() > 0 ? 0 : -1;
    eof_ = current_ < 0;
}

// Past the end, current_ stays on the last row and eof_ alone tells: with three rows and current_
// at 2, Next leaves 2 and sets eof_.
void DataSet::Next() {
    RequireActive();
    CheckBrowseMode();
    if (current_ + 1 < rows_.Count() || ReadMoreRows(1) > 0) {
        ++current_;
        eof_ = false;
    } else {
        eof_ = true;
    }
}

void DataSet::Prior() {
    RequireActive();
    CheckBrowseMode();
    if (current_ > 0) --current_;
    eof_ = rows_.Count() == 0;
}

void DataSet::Last() {
    RequireActive();
    CheckBrowseMode();
    // Reads everything the source has left, since the last row is unknown until then; the whole
    // result is held in memory afterwards.
    while (ReadMoreRows(kRowsPerBlock) > 0) {
    }
    current_ = rows_.Count() - 1;
    eof_ = current_ < 0;
}

void DataSet::MoveTo(int row) {
    RequireActive();
    // Fetches just what is lacking: for row 10 with 4 rows held, 10 + 1 - 4 = 7. A row that still
    // doesn't exist returns before CheckBrowseMode, so a pending edit stays open.
    if (row >= rows_.Count()) ReadMoreRows(row + 1 - rows_.Count());
    if (row < 0 || row >= rows_.Count()) return;
    CheckBrowseMode();
    current_ = row;
    eof_ = false;
}

RecordView DataSet::CurrentRecord() const { return RecordView(layout_, rows_.At(current_)); }

// Blob and array slots hold an id, not the content, so each read of such a field calls ReadBlob or
// ReadArray; other slots are decoded from the record itself.
Value DataSet::ReadField(const RecordLayout& layout, int field, bool isNull, const uint8_t* fixed,
                         std::string_view bytes) const {
    if (isNull) return {};
    const Slot& slot = layout.At(field);
    if (slot.type == SlotType::BlobId) return Value::Text(ReadBlob(fixed));
    if (slot.type == SlotType::ArrayId) return Value::Text(ReadArray(field, fixed));
    return DecodeSlot(fields_[static_cast<size_t>(field)], slot, fixed, bytes);
}

bool DataSet::IsNull(int field) const {
    RequireActive();
    RequireField(field);
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return edit_.IsNull(field);
    if (current_ < 0) return true;
    return CurrentRecord().IsNull(field);
}

Value DataSet::GetValue(int field) const {
    RequireActive();
    RequireField(field);
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        const bool bytes = layout_.At(field).type == SlotType::Bytes;
        return ReadField(layout_, field, edit_.IsNull(field), edit_.Fixed(layout_, field),
                         bytes ? std::string_view(edit_.Bytes(field)) : std::string_view());
    }
    if (current_ < 0) return {};
    RecordView r = CurrentRecord();
    const bool bytes = layout_.At(field).type == SlotType::Bytes;
    return ReadField(layout_, field, r.IsNull(field), r.Fixed(field),
                     bytes && !r.IsNull(field) ? r.Bytes(field) : std::string_view());
}

bool DataSet::IsNullAt(int row, int field) const {
    RequireActive();
    RequireField(field);
    // A row being edited shows its pending values. A row being inserted isn't among the rows yet,
    // so during an insert each index still means the stored row.
    if (row == EditingRow() && state_ == DataSetState::Edit) return edit_.IsNull(field);
    if (row < 0 || row >= rows_.Count()) return true;
    return RecordView(layout_, rows_.At(row)).IsNull(field);
}

Value DataSet::GetValueAt(int row, int field) const {
    RequireActive();
    RequireField(field);
    if (row == EditingRow() && state_ == DataSetState::Edit) return GetValue(field);
    if (row < 0 || row >= rows_.Count()) return {};
    RecordView r(layout_, rows_.At(row));
    const bool bytes = layout_.At(field).type == SlotType::Bytes;
    return ReadField(layout_, field, r.IsNull(field), r.Fixed(field),
                     bytes && !r.IsNull(field) ? r.Bytes(field) : std::string_view());
}

void DataSet::SetValue(int field, const Value& value, EmptyText empty) {
    if (TakeValue(field, value, empty) != ValueFault::None)
        throw DataError(FormatMessage(msg::FieldValueInvalid, fields_[static_cast<size_t>(field)].name));
}

// A value that can't be encoded comes back as a fault, so a caller can handle it without an
// exception. A wrong state, a read-only field or an array of the wrong size still throws.
ValueFault DataSet::TakeValue(int field, const Value& value, EmptyText empty) {
    RequireActive();
    RequireField(field);
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) Fail(msg::NotEditing);
    const FieldDef& def = fields_[static_cast<size_t>(field)];
    if (def.readOnly) throw DataError(FormatMessage(msg::FieldReadOnly, def.name));
    const SlotType slot = layout_.At(field).type;
    if (slot == SlotType::BlobId) {
        if (value.IsNull())
            SetBlobContent(field, {});
        else
            SetBlobContent(field, value.ToText(), empty);
        // SetBlobContent has already set modified_, hence the early return.
        return ValueFault::None;
    }
    // An array value is the raw slice as text, and its length has to equal SliceBytes exactly.
    if (def.kind == FieldKind::Array && !value.IsNull() &&
        (value.GetType() != Value::Type::Text || value.AsText().size() != SliceBytes(def)))
        throw DataError(FormatMessage(msg::FieldValueInvalid, def.name));
    if (slot == SlotType::ArrayId) {
        if (value.IsNull())
            edit_.SetNull(field, true);
        else
            WriteArray(field, value.AsText(), edit_);
    } else if (const ValueFault fault = EncodeSlot(layout_, field, value, edit_, empty); fault != ValueFault::None) {
        // Returning before modified_ is set means a refused value alone doesn't make
        // CheckBrowseMode post the row.
        return fault;
    }
    modified_ = true;
    return ValueFault::None;
}

void DataSet::SetBlobContent(int field, std::string_view content, EmptyText empty) {
    RequireActive();
    RequireField(field);
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) Fail(msg::NotEditing);
    const FieldDef& def = fields_[static_cast<size_t>(field)];
    if (def.readOnly) throw DataError(FormatMessage(msg::FieldReadOnly, def.name));
    // The caller chooses whether empty content means NULL or an empty value. A blob is handed to
    // WriteBlob at once, not at Post.
    if (content.empty() && empty == EmptyText::IsNull) {
        edit_.SetNull(field, true);
    } else if (layout_.At(field).type == SlotType::BlobId) {
        WriteBlob(field, content, edit_);
    } else {
        edit_.Bytes(field).assign(content);
        edit_.SetNull(field, false);
    }
    modified_ = true;
}

int DataSet::EditingRow() const {
    if (state_ == DataSetState::Edit) return current_;
    if (state_ == DataSetState::Insert) return insertAt_;
    return -1;
}

// Post may throw, and the moves call this before changing current_, so a refused row keeps its
// position and its edit.
void DataSet::CheckBrowseMode() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    if (modified_)
        Post();
    else
        Cancel();
}

void DataSet::RequireBrowse() {
    RequireActive();
    if (ReadOnly()) Fail(msg::DataSetReadOnly);
    CheckBrowseMode();
}

// The edit row is filled before this call and the fields here are set before SetState, because
// observers called from it may read them.
void DataSet::BeginEditing(DataSetState state, int position) {
    insertAt_ = position;
    modified_ = false;
    refusal_.clear();
    SetState(state);
}

void DataSet::Append() {
    RequireBrowse();
    edit_.Reset(layout_);
    // The position is the end of the rows read so far, which may not be the end of the source.
    BeginEditing(DataSetState::Insert, rows_.Count());
}

void DataSet::Insert() {
    RequireBrowse();
    edit_.Reset(layout_);
    BeginEditing(DataSetState::Insert, current_ < 0 ? 0 : current_);
}

void DataSet::Edit() {
    RequireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    if (ReadOnly()) Fail(msg::DataSetReadOnly);
    if (current_ < 0) {
        Append();
        return;
    }
    // The edit works on a copy, so Cancel has nothing to restore in the stored rows.
    edit_.Load(layout_, CurrentRecord());
    BeginEditing(DataSetState::Edit, current_);
}

uint8_t* DataSet::PackRecord(const EditRow& row) {
    const size_t size = row.PackedSize(layout_);
    uint8_t* record = rows_.Allocate(size, TypicalRecordSize());
    row.PackInto(layout_, record);
    return record;
}

int DataSet::FirstMissingRequiredField() const {
    for (int i = 0; i < FieldCount(); ++i)
        if (fields_[static_cast<size_t>(i)].required && edit_.IsNull(i)) return i;
    return -1;
}

// Checks come first, then the source, then memory. If StoreRow throws, the stored rows, the edit
// row's state and modified_ are as they were, so the user can correct and post again, or cancel. A
// non-empty refusal_ blocks posting; Cancel and BeginEditing clear it.
void DataSet::Post() {
    RequireActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) Fail(msg::NotEditing);
    if (!refusal_.empty()) throw DataError(refusal_);
    if (const int missing = FirstMissingRequiredField(); missing >= 0)
        throw DataError(FormatMessage(msg::FieldRequired, fields_[static_cast<size_t>(missing)].name));
    const bool inserting = state_ == DataSetState::Insert;
    StoreRow(edit_, inserting);
    uint8_t* record = PackRecord(edit_);
    int row;
    if (inserting) {
        // Keeps the position within the rows held: an insertAt_ of 5 with 3 rows becomes 3.
        row = std::min(insertAt_, rows_.Count());
        rows_.InsertAt(row, record);
    } else {
        row = current_;
        rows_.Replace(row, record);
    }
    // Position and flags are settled before SetState and the row notification, so observers see
    // the finished row as current.
    current_ = row;
    eof_ = false;
    modified_ = false;
    insertAt_ = -1;
    SetState(DataSetState::Browse);
    if (inserting)
        NotifyRowInserted(row);
    else
        NotifyRowChanged(row);
    if (AfterPost) AfterPost(*this);
}

void DataSet::Cancel() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    modified_ = false;
    insertAt_ = -1;
    refusal_.clear();
    SetState(DataSetState::Browse);
}

// During an insert this just drops the new row. Otherwise pending changes are cancelled and the
// source is asked first, so if it throws, the row stays in memory.
void DataSet::Delete() {
    RequireActive();
    if (ReadOnly()) Fail(msg::DataSetReadOnly);
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    Cancel();
    if (current_ < 0) Fail(msg::DataSetEmpty);
    RemoveFromSource(CurrentRecord());
    const int row = current_;
    rows_.Remove(row);
    NotifyRowRemoved(row);
    // The next row takes the deleted one's place, read now if needed.
    if (current_ >= rows_.Count() && ReadMoreRows(1) == 0) current_ = rows_.Count() - 1;
    // Deleting the sole row with nothing left to read gives current_ = 0 - 1 = -1, hence eof_.
    eof_ = current_ < 0;
    if (AfterDelete) AfterDelete(*this);
}

// An observer added twice is kept once, so it gets one call per event and one removal is enough.
void DataSet::AddObserver(DataSetObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void DataSet::RemoveObserver(DataSetObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void DataSet::NotifyReset() {
    for (auto* o : std::vector<DataSetObserver*>(observers_)) o->DataSetReset(*this);
}
void DataSet::NotifyRowsRead(int first, int count) {
    if (observers_.empty()) return;
    for (auto* o : std::vector<DataSetObserver*>(observers_)) o->DataSetRowsRead(*this, first, count);
}
void DataSet::NotifyRowInserted(int row) {
    if (observers_.empty()) return;
    for (auto* o : std::vector<DataSetObserver*>(observers_)) o->DataSetRowInserted(*this, row);
}
void DataSet::NotifyRowRemoved(int row) {
    for (auto* o : std::vector<DataSetObserver*>(observers_)) o->DataSetRowRemoved(*this, row);
}
void DataSet::NotifyRowChanged(int row) {
    for (auto* o : std::vector<DataSetObserver*>(observers_)) o->DataSetRowChanged(*this, row);
}

}  // namespace tolvane::data
