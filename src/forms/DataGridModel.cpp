#include "forms/DataGridModel.h"

#include "data/client/ArraySlice.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/values/Charset.h"
#include "platform/ResourceSource.h"

#include <QColor>
#include <QFont>
#include <QPersistentModelIndex>
#include <QtDebug>

#include <algorithm>
#include <exception>

namespace tolvane::forms {

using data::DataSetState;
using data::FieldKind;

namespace {

// Decides alignment in data(): the kinds listed go to the right, all others, Boolean among them,
// to the left.
bool IsNumber(FieldKind kind) {
    switch (kind) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
        case FieldKind::LargeInt:
        case FieldKind::FixedPoint:
        case FieldKind::Float: return true;
        default: return false;
    }
}

// Expects UTF-8. The length is passed along, so a zero byte inside the text does not end it early.
QString FromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Shown and EditedValue both ask this, so a field decoded for display is also encoded on the way
// back.
bool HoldsCharacters(FieldKind kind) { return kind == FieldKind::Text || kind == FieldKind::TextBlob; }

// A value as the grid shows it: texts decoded by their character set (a NONE
// text by its connection's), arrays as their elements in braces.
QString Shown(const data::FieldDef& field, const data::Value& value) {
    if (value.GetType() == data::Value::Type::Text) {
        if (HoldsCharacters(field.kind))
            return FromBytes(data::TextForPeople(value.AsText(), field.charsetId, field.connectionCharsetId));
        if (field.kind == FieldKind::Array) return FromBytes(data::ArrayText(field, value.AsText()));
    }
    // A value of type Text in a field that is neither characters nor an array, such as a number
    // just typed, also ends up here.
    return FromBytes(value.ToText());
}

// Values read from the server apart from their row, whose display text is kept.
bool ReadApart(FieldKind kind) { return data::IsBlob(kind) || kind == FieldKind::Array; }

QString Ellipsis() { return QStringLiteral("\u2026"); }

constexpr int kUnreadableCell = 65213;

// The first line of a text blob, cut to `length` characters; an ellipsis says
// that there is more.
QString FirstLine(const QString& text, int length) {
    // The line ends at whichever break comes first, so LF, CR and CRLF all work: in "ab\r\ncd" LF
    // is at 3 and CR at 2, and the line is "ab".
    qsizetype end = text.indexOf(QLatin1Char('\n'));
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    if (cr >= 0 && (end < 0 || cr < end)) end = cr;
    QString line = end < 0 ? text : text.left(end);
    // Only visible text after the break counts as more: "abc\r\n" is shown as "abc", but
    // "abc\r\ndef" gets the ellipsis.
    bool more = end >= 0 && !text.mid(end).trimmed().isEmpty();
    // The ellipsis is added after the cut, so the result can be one character longer than
    // `length`.
    if (line.size() > length) {
        line.truncate(length);
        more = true;
    }
    return more ? line + Ellipsis() : line;
}

QString BinaryBlobMarker(size_t bytes) {
    return bytes == 1 ? QStringLiteral("(BLOB, 1 byte)") : QStringLiteral("(BLOB, %1 bytes)").arg(bytes);
}

// What the user typed, as a value for this field. A text is encoded in the
// field's character set, and refused when that set can't hold it. Blanks
// around a number or a date mean nothing, and an empty cell of any kind is NULL.
data::Value EditedValue(const data::FieldDef& field, const QString& text) {
    // Character fields keep their blanks, and an empty text goes through the encoder like any
    // other and comes out as a Text value. The null value is returned only by the trimmed branch
    // below.
    if (HoldsCharacters(field.kind)) {
        auto bytes = data::TextFromPeople(text.toStdString(), field.charsetId, field.connectionCharsetId);
        // setData catches this, reports it and returns false, so the refused text never reaches
        // the data set.
        if (!bytes) throw data::DataError(data::FormatMessage(data::msg::FieldValueInvalid, field.name));
        return data::Value::Text(*std::move(bytes));
    }
    // For example, " 12 " in an Integer field is passed on as the text "12"; nothing here checks
    // that it is a number.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    return data::Value::Text(trimmed.toStdString());
}

}  // namespace

DataGridModel::DataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// The data set keeps calling its observers, so the model must take itself off the list before it
// goes. The data set therefore has to outlive the model or be unbound first.
DataGridModel::~DataGridModel() {
    if (dataSet_) dataSet_->RemoveObserver(this);
}

// Null unbinds and leaves an empty table. The reload comes before the signals, so a slot that
// reads the model already sees the new data set.
void DataGridModel::SetDataSet(data::DataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->RemoveObserver(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddObserver(this);
    Reload();
    emit StateChanged();
    emit DataSetChanged();
}

void DataGridModel::SetReadOnly(bool readOnly) {
    if (readOnly == readOnly_) return;
    readOnly_ = readOnly;
    // No data has changed, but item flags depend on readOnly_ and the view has to ask again. An
    // empty table is skipped because it has no valid corner cells to name.
    if (rowCount() > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columns_ - 1));
}

// state_ is a copy that follows the data set's reports, so the data set is asked as well; a cell
// is editable only when both agree that it is open.
bool DataGridModel::CanModify() const {
    return dataSet_ && !readOnly_ && state_ != DataSetState::Inactive && dataSet_->Active() &&
           !dataSet_->ReadOnly();
}

// The range check also keeps the row note column read-only, since its index equals columns_.
bool DataGridModel::CanEditColumn(int column) const {
    if (!CanModify() || column < 0 || column >= columns_) return false;
    const data::FieldDef& field = dataSet_->Field(column);
    return !field.readOnly && field.kind != FieldKind::BinaryBlob && field.kind != FieldKind::Array;
}

// Gives -1 for the pending new row, which has no stored number. With newRow_ at 2, view rows 0 and
// 1 map to themselves, 2 gives -1 and 3 gives stored row 2.
int DataGridModel::DataRow(int viewRow) const {
    if (newRow_ < 0 || viewRow < newRow_) return viewRow;
    return viewRow == newRow_ ? -1 : viewRow - 1;
}

// The reverse of DataRow: with newRow_ at 2, stored row 1 stays 1 and stored row 2 becomes view
// row 3. The result is never newRow_ itself, and -1 stays -1.
int DataGridModel::ViewRow(int dataRow) const {
    return newRow_ >= 0 && dataRow >= newRow_ ? dataRow + 1 : dataRow;
}

// A pending new row is current whatever RecNo says. A record number outside the rows counted so
// far gives -1, meaning no current row.
int DataGridModel::CurrentRow() const {
    if (!dataSet_ || state_ == DataSetState::Inactive) return -1;
    if (newRow_ >= 0) return newRow_;
    const int row = dataSet_->RecNo();
    return row < 0 || row >= dataRows_ ? -1 : ViewRow(row);
}

int DataGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : dataRows_ + (newRow_ >= 0 ? 1 : 0);
}

int DataGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_ + (RowNoteColumn() >= 0 ? 1 : 0);
}

// Adding or removing the column changes the column count, hence the full reset. An empty title
// removes the column, even when a text function is given.
void DataGridModel::SetRowNoteColumn(const QString& title, RowText text) {
    beginResetModel();
    noteTitle_ = title;
    noteText_ = title.isEmpty() ? RowText() : std::move(text);
    endResetModel();
}

// The note column stands right after the last field. Without fields there is none, so a closed
// data set shows no lone note column.
int DataGridModel::RowNoteColumn() const { return noteText_ && columns_ > 0 ? columns_ : -1; }

QVariant DataGridModel::RowNote(int viewRow, int role) const {
    const int row = DataRow(viewRow);
    if (row < 0) return {};
    switch (role) {
        case Qt::DisplayRole: {
            const QString text = noteText_(row);
            // Without a line break indexOf gives -1, and QString::left then returns the whole
            // text.
            return text.left(text.indexOf(QLatin1Char('\n')));
        }
        case Qt::ToolTipRole: return noteText_(row);
        case Qt::TextAlignmentRole: return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant DataGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (index.column() == RowNoteColumn()) {
        try {
            return RowNote(index.row(), role);
        } catch (const std::exception&) {
            return {};
        }
    }
    if (index.column() >= columns_) return {};
    const int row = index.row(), column = index.column();
    // Painting must go on whatever the data set says: a cell that can't be
    // read shows nothing.
    try {
        const FieldKind kind = dataSet_->Field(column).kind;
        switch (role) {
            case Qt::DisplayRole: return DisplayValue(row, column);
            case Qt::EditRole: return EditValue(row, column);
            case Qt::ToolTipRole: return ToolTip(row, column);
            case Qt::TextAlignmentRole:
                return static_cast<int>((IsNumber(kind) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            case Qt::ForegroundRole:
                if (IsNullCell(row, column)) return QColor(Qt::gray);
                return {};
            case Qt::FontRole:
                if (IsNullCell(row, column)) {
                    QFont italic;
                    italic.setItalic(true);
                    return italic;
                }
                return {};
            case Qt::CheckStateRole:
                // A BOOLEAN is a check box; a NULL one is neither checked nor not.
                if (kind != FieldKind::Boolean) return {};
                if (IsNullCell(row, column)) return Qt::PartiallyChecked;
                return CellValue(row, column).AsBoolean() ? Qt::Checked : Qt::Unchecked;
            // An unreadable column's cells say so (DisplayValue), not "(NULL)".
            case IsNullRole: return !dataSet_->Field(column).unreadable && IsNullCell(row, column);
            case FieldKindRole: return static_cast<int>(kind);
            default: return {};
        }
    } catch (const std::exception&) {
        return {};
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < columns_)
            return FromBytes(dataSet_->Field(section).name);
        if (role == Qt::DisplayRole && section == RowNoteColumn()) return noteTitle_;
        return {};
    }
    if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignCenter);
    // The test for a negative section matters because CurrentRow() may be -1, and -1 would then
    // match it.
    if (role != Qt::DisplayRole || section < 0 || section != CurrentRow()) return {};
    switch (state_) {
        case DataSetState::Insert: return InsertMark();
        case DataSetState::Edit: return EditMark();
        case DataSetState::Browse: return BrowseMark();
        default: return {};
    }
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (CanEditColumn(index.column())) {
        f |= Qt::ItemIsEditable;
        if (dataSet_->Field(index.column()).kind == FieldKind::Boolean) f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

// Serves both the cell editor (EditRole) and the check box of a BOOLEAN (CheckStateRole).
// Exceptions end here as a report and a false result.
bool DataGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if ((role != Qt::EditRole && role != Qt::CheckStateRole) || !index.isValid() || index.row() >= rowCount() ||
        !CanEditColumn(index.column()))
        return false;
    try {
        const data::FieldDef& field = dataSet_->Field(index.column());
        if (role == Qt::CheckStateRole) {
            if (field.kind != FieldKind::Boolean) return false;
            // Any state other than Checked is stored as false, so a check box can't set a cell
            // back to NULL.
            WriteCell(index.row(), index.column(),
                      data::Value::Boolean(static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked));
            return true;
        }
        // The comparison uses the same text the editor was filled with and comes before WriteCell,
        // so passing through cells does not put their row in edit.
        const QString text = value.toString();
        // Confirming a cell without changing it changes nothing (and keeps a NULL).
        if (text == EditValue(index.row(), index.column()).toString()) return true;
        WriteCell(index.row(), index.column(), EditedValue(field, text));
        return true;
    } catch (const std::exception& e) {
        // Nothing is cancelled here: if WriteCell had already started the edit, this code leaves
        // the row pending.
        Report(QString::fromUtf8(e.what()));
        return false;
    }
}

void DataGridModel::WriteCell(int viewRow, int column, const data::Value& value) {
    data::DataSet& ds = *dataSet_;
    int row = viewRow;
    // True when the value can go straight into the pending row: either the new row or the stored
    // row already in edit. Otherwise the row must first be made current and put in edit.
    const bool editingThisRow =
        row == newRow_ || (ds.State() == DataSetState::Edit && ds.RecNo() == DataRow(row));
    if (!editingThisRow) {
        if (ds.State() != DataSetState::Browse) {
            // Ending another pending row may add or drop a view row.
            const QPersistentModelIndex target(index(row, column));
            // The persistent index follows the cell through the row changes this call causes. With
            // a new row pending at 2 and a target at view row 5 (stored row 4), dropping the new
            // row moves the target to 4, still stored row 4. Posting it keeps the target at 5,
            // which is then stored row 5.
            ds.CheckBrowseMode();
            // A reset during the call invalidates the index; the value is then dropped, since its
            // cell can no longer be identified.
            if (!target.isValid()) return;
            row = target.row();
        }
        // The move must come first, because Edit() takes no row and works on the current one.
        ds.MoveTo(DataRow(row));
        ds.Edit();
    }
    ds.SetValue(column, value);
    // The data set tells of no value change; the cell is shown afresh here.
    emit dataChanged(index(row, column), index(row, column));
}

bool DataGridModel::canFetchMore(const QModelIndex& parent) const {
    if (parent.isValid()) return false;
    // After a failed read this stays false until Reload clears the flag.
    return dataSet_ && state_ != DataSetState::Inactive && !fetchFailed_ && !dataSet_->AllRowsRead();
}

void DataGridModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !canFetchMore(parent)) return;
    try {
        // The rows read arrive through DataSetRowsRead, which inserts them.
        dataSet_->ReadMoreRows(kFetchChunk);
    } catch (const std::exception& e) {
        // The view would ask again at once; it may only after a reset.
        fetchFailed_ = true;
        Report(QString::fromUtf8(e.what()));
    }
}

// The pending new row is read through the calls without a row number, as DataRow gives -1 for it.
// CellValue makes the same choice, and the two must agree.
bool DataGridModel::IsNullCell(int viewRow, int column) const {
    if (viewRow == newRow_) return dataSet_->IsNull(column);
    return dataSet_->IsNullAt(DataRow(viewRow), column);
}

data::Value DataGridModel::CellValue(int viewRow, int column) const {
    if (viewRow == newRow_) return dataSet_->GetValue(column);
    return dataSet_->GetValueAt(DataRow(viewRow), column);
}

QVariant DataGridModel::DisplayValue(int viewRow, int column) const {
    const data::FieldDef& field = dataSet_->Field(column);
    // A column of a type that can't be read says so instead of looking empty.
    if (field.unreadable) return platform::FmtLoadStr(kUnreadableCell, {FromBytes(field.declaredType)});
    if (IsNullCell(viewRow, column)) return {};
    if (ReadApart(dataSet_->Field(column).kind)) return StoredValueText(viewRow, column);
    return Shown(dataSet_->Field(column), CellValue(viewRow, column));
}

// Gives a text blob whole, not the cached first line: the editor's contents are written back, and
// a shortened text would replace the full one.
QVariant DataGridModel::EditValue(int viewRow, int column) const {
    if (IsNullCell(viewRow, column) || dataSet_->Field(column).kind == FieldKind::BinaryBlob) return QString();
    return Shown(dataSet_->Field(column), CellValue(viewRow, column));
}

// Reads the full value again, because the cache holds only the first line of a text blob.
QVariant DataGridModel::ToolTip(int viewRow, int column) const {
    const FieldKind kind = dataSet_->Field(column).kind;
    if ((kind != FieldKind::TextBlob && kind != FieldKind::Array) || IsNullCell(viewRow, column)) return {};
    QString text = Shown(dataSet_->Field(column), CellValue(viewRow, column));
    if (text.size() > kBlobToolTipLength) text = text.left(kBlobToolTipLength) + Ellipsis();
    return text;
}

QString DataGridModel::StoredValueText(int viewRow, int column) const {
    const int row = DataRow(viewRow);
    // A row being edited or inserted shows its pending contents, never cached.
    const bool stored = row >= 0 && !(state_ == DataSetState::Edit && row == dataSet_->RecNo());
    const auto key = std::make_pair(row, column);
    if (stored) {
        auto it = blobTexts_.find(key);
        if (it != blobTexts_.end()) return it->second;
    }
    const data::Value value = CellValue(viewRow, column);
    const std::string bytes = value.IsNull() ? std::string() : value.ToText();
    const data::FieldDef& field = dataSet_->Field(column);
    // Shown decodes only values of type Text, so the bytes are wrapped as one below, whatever type
    // the value arrived in.
    QString text;
    if (field.kind == FieldKind::TextBlob)
        text = FirstLine(Shown(field, data::Value::Text(bytes)), kBlobLineLength);
    else if (field.kind == FieldKind::Array)
        text = Shown(field, data::Value::Text(bytes));
    else
        text = BinaryBlobMarker(bytes.size());
    if (stored) {
        // A full cache is emptied as a whole, which bounds its size; cells painted later are
        // simply read again.
        if (static_cast<int>(blobTexts_.size()) >= kBlobCacheLimit) blobTexts_.clear();
        blobTexts_.emplace(key, text);
    }
    return text;
}

void DataGridModel::Report(const QString& message) const {
    if (errorHandler_)
        errorHandler_(message);
    else
        qWarning().noquote() << message;
}

void DataGridModel::Reload() {
    beginResetModel();
    blobTexts_.clear();
    // A reload is what allows fetching again after a failed read.
    fetchFailed_ = false;
    if (dataSet_ && dataSet_->Active()) {
        state_ = dataSet_->State();
        columns_ = dataSet_->FieldCount();
        dataRows_ = dataSet_->RecordCount();
        // An insert may already be pending when the data set is bound. The upper limit is
        // dataRows_ and not one less, because a new row can stand after the last stored one;
        // dataRows_ must therefore be set first.
        newRow_ = state_ == DataSetState::Insert ? std::clamp(dataSet_->EditingRow(), 0, dataRows_) : -1;
    } else {
        state_ = DataSetState::Inactive;
        columns_ = 0;
        dataRows_ = 0;
        newRow_ = -1;
    }
    endResetModel();
}

// Rows out of range are ignored, so callers may pass on the -1 that ViewRow returns for no row.
void DataGridModel::RowDataChanged(int viewRow) {
    if (viewRow < 0 || viewRow >= rowCount()) return;
    if (columns_ > 0) emit dataChanged(index(viewRow, 0), index(viewRow, columns_ - 1));
    emit headerDataChanged(Qt::Vertical, viewRow, viewRow);
}

void DataGridModel::IndicatorChanged() {
    // Only the current row's mark changes with the state; the grid repaints
    // the whole indicator column when the current row moves.
    const int row = CurrentRow();
    if (row >= 0) emit headerDataChanged(Qt::Vertical, row, row);
}

void DataGridModel::DataSetStateChanged(data::DataSet& ds) {
    // The old state is known only from the model's copy, so it is saved before state_ is
    // overwritten.
    const DataSetState before = state_;
    const DataSetState now = ds.State();
    if (before == DataSetState::Inactive || now == DataSetState::Inactive) {
        // Opening or closing: fields and rows may all differ.
        Reload();
    } else {
        state_ = now;
        if (before == DataSetState::Insert && newRow_ >= 0) {
            const int row = newRow_;
            // The record count tells a post from a cancel. With 5 stored rows and one pending, a
            // post makes the count 6: the view had 5 + 1 rows and now has 6 + 0, so no row is
            // announced. After a cancel the count is still 5 and the extra row is removed.
            if (ds.RecordCount() > dataRows_) {
                // Posted: the new row is now a stored row, in the same place.
                ++dataRows_;
                newRow_ = -1;
                blobTexts_.clear();
                RowDataChanged(row);
            } else {
                beginRemoveRows(QModelIndex(), row, row);
                newRow_ = -1;
                endRemoveRows();
            }
        } else if (before == DataSetState::Edit) {
            // A cancelled edit shows the stored values again.
            RowDataChanged(ViewRow(ds.RecNo()));
        }
        // Comes after the old state is wound up, so an insert that follows another insert first
        // settles the earlier new row and then places its own against the updated count.
        if (now == DataSetState::Insert) {
            const int row = std::clamp(ds.EditingRow(), 0, dataRows_);
            beginInsertRows(QModelIndex(), row, row);
            newRow_ = row;
            endInsertRows();
        }
        IndicatorChanged();
    }
    emit StateChanged();
    emit DataSetChanged();
}

void DataGridModel::DataSetReset(data::DataSet&) {
    Reload();
    emit DataSetChanged();
}

void DataGridModel::DataSetRowsRead(data::DataSet&, int, int count) {
    // Rows read while the model still counts as closed are picked up by Reload through
    // RecordCount; adding them here too would count them twice.
    if (state_ == DataSetState::Inactive || count <= 0) return;
    // Rows read always follow the rows read before (a new row pending at the
    // end stays above them, where it will be posted). A delete reports its
    // removal before it reads a row into the deleted one's place, so the
    // count shown is already down by one when that row arrives here.
    const int first = dataRows_ + (newRow_ >= 0 ? 1 : 0);
    // With 100 stored rows and none pending, 50 more become view rows 100 to 149. With a new row
    // pending at 100 they become 101 to 150, and ViewRow(100) gives 101 to match.
    beginInsertRows(QModelIndex(), first, first + count - 1);
    dataRows_ += count;
    endInsertRows();
    emit DataSetChanged();
}

void DataGridModel::DataSetRowInserted(data::DataSet& ds, int row) {
    if (state_ == DataSetState::Inactive) return;
    // The cache is keyed by stored row number, and an insert shifts the numbers after it, so old
    // entries could show another row's text.
    blobTexts_.clear();
    // Keeps a posted row from being counted twice: if DataSetStateChanged has already raised
    // dataRows_ from 5 to 6, a record count of 6 is no longer greater, and the row is only
    // repainted.
    if (ds.RecordCount() > dataRows_) {
        const int at = ViewRow(std::clamp(row, 0, dataRows_));
        beginInsertRows(QModelIndex(), at, at);
        ++dataRows_;
        endInsertRows();
    } else {
        // A posted new row, already shown since the insert began.
        RowDataChanged(ViewRow(row));
    }
    emit DataSetChanged();
}

void DataGridModel::DataSetRowRemoved(data::DataSet&, int row) {
    // A row beyond those counted was never shown, so there is nothing to take out of the view.
    if (state_ == DataSetState::Inactive || row < 0 || row >= dataRows_) return;
    blobTexts_.clear();
    const int at = ViewRow(row);
    beginRemoveRows(QModelIndex(), at, at);
    --dataRows_;
    endRemoveRows();
    // The removal can make another row current, and its header has to be asked for the mark.
    IndicatorChanged();
    emit DataSetChanged();
}

void DataGridModel::DataSetRowChanged(data::DataSet&, int row) {
    if (state_ == DataSetState::Inactive) return;
    // Keys are ordered by row, then column, so a row's entries lie side by side starting at column
    // 0. Other rows keep their texts, since no row number shifts here.
    for (auto it = blobTexts_.lower_bound({row, 0}); it != blobTexts_.end() && it->first.first == row;)
        it = blobTexts_.erase(it);
    RowDataChanged(ViewRow(row));
    emit DataSetChanged();
}

}  // namespace tolvane::forms
