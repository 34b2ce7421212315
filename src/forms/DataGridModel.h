#pragma once
// DataGridModel: the rows and fields of one data set (a table cursor or a
// memory table) as a Qt table model, for the data grids.
//
// One column per field, in field order, titled with the field name. Rows come
// in lazily: the model shows the rows the data set has read so far and reads
// kFetchChunk more each time the view asks (canFetchMore/fetchMore), so a
// table of a million rows opens at once. The model follows every change of
// its data set (open, close, reread, rows read, inserted, removed, changed,
// state), so a grid over a closed data set is empty, with no columns.
//
// While the data set inserts a row, that new row is shown at the place it
// will take when posted (NewRow()); view rows below it are one lower than the
// data set's rows (DataRow()/ViewRow() translate).
//
// Cell values are shown as their field kind asks: texts as they are, numbers
// and dates in the data layer's text forms (dates YYYY-MM-DD, fixed-point
// numbers with all their decimals), text blobs by their first line, binary
// blobs as "(BLOB, n bytes)", arrays as their elements in braces ({1,2,3},
// read-only), booleans as a check box with TRUE or FALSE beside it (a NULL
// one half checked). A NULL cell has no display text; IsNullRole is true for
// it and it asks for a grey italic font, in which the grid's delegate writes
// NullText().
//
// Editing (setData with Qt::EditRole, or Qt::CheckStateRole for a boolean)
// goes through the data set: Edit() when it is browsing, then SetValue(). Nothing is posted here: the grid posts when
// the user leaves the row. setData never throws: a refused value (or any
// other failure of the data set) goes to the error handler and setData returns
// false. No method of this class opens a message box.
//
// Everything runs on the thread that owns the data set (the GUI thread).

#include "data/cursors/DataSet.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <map>
#include <utility>

namespace tolvane::forms {

class DataGridModel : public QAbstractTableModel, private data::DataSetObserver {
    Q_OBJECT

public:
    // Rows read per fetchMore.
    static constexpr int kFetchChunk = 200;
    // Characters of a text blob's first line shown in its cell.
    static constexpr int kBlobLineLength = 100;
    // Characters of a text blob shown in its tooltip.
    static constexpr int kBlobToolTipLength = 4000;
    // Blob display texts kept; the cache starts afresh when it grows past this.
    static constexpr int kBlobCacheLimit = 20000;

    enum Role {
        IsNullRole = Qt::UserRole + 1,  // bool: the cell holds NULL
        FieldKindRole,                  // int: the column's data::FieldKind
    };

    // Marks of the row indicator (vertical header): the data set's current
    // row while browsing, the row being edited, the new row being inserted.
    static QString BrowseMark() { return QStringLiteral("\u25B6"); }
    static QString EditMark() { return QStringLiteral("I"); }
    static QString InsertMark() { return QStringLiteral("*"); }
    // What the grid writes in a NULL cell.
    static QString NullText() { return QStringLiteral("(NULL)"); }

    using ErrorHandler = std::function<void(const QString& message)>;

    explicit DataGridModel(QObject* parent = nullptr);
    // Stops observing the data set.
    ~DataGridModel() override;

    // Binds the model to a data set (null unbinds). Not owned: the data set
    // must outlive the model or be unbound first.
    void SetDataSet(data::DataSet* dataSet);
    data::DataSet* DataSet() const { return dataSet_; }

    // A column after the fields, not one of the data set's: its title and
    // the text of each stored row (by data row). Shown while the data set has
    // fields; its cells show the text's first line, their tooltip the whole
    // text; never editable. An empty title removes it.
    using RowText = std::function<QString(int dataRow)>;
    void SetRowNoteColumn(const QString& title, RowText text);
    // The note column's position, or -1 when there is none.
    int RowNoteColumn() const;

    // A read-only model offers no editable cell and refuses setData.
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return readOnly_; }

    // Receives the messages of failures in setData and fetchMore. Without
    // one they go to qWarning.
    void SetErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }

    // Whether the data set takes changes through this model: bound, open,
    // not read-only, and the model not read-only either.
    bool CanModify() const;
    // Whether a cell of this column can be edited: CanModify() and the field
    // is neither computed nor a binary blob nor an array.
    bool CanEditColumn(int column) const;

    // Row translation. DataRow() gives -1 for the new row being inserted;
    // ViewRow() takes a row of the data set.
    int DataRow(int viewRow) const;
    int ViewRow(int dataRow) const;
    // The view row of the new row being inserted, or -1.
    int NewRow() const { return newRow_; }
    // The view row the data set stands on (the new row while inserting), or
    // -1 when it has none.
    int CurrentRow() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The data set's state changed (opened, closed, editing, inserting,
    // browsing): the data source's state-change event.
    void StateChanged();
    // The model has followed a change of its data set; the data set's current
    // row may have moved with it.
    void DataSetChanged();

private:
    // DataSetObserver
    void DataSetStateChanged(data::DataSet&) override;
    void DataSetReset(data::DataSet&) override;
    void DataSetRowsRead(data::DataSet&, int first, int count) override;
    void DataSetRowInserted(data::DataSet&, int row) override;
    void DataSetRowRemoved(data::DataSet&, int row) override;
    void DataSetRowChanged(data::DataSet&, int row) override;

    // Takes everything afresh from the data set.
    void Reload();
    void RowDataChanged(int viewRow);
    void IndicatorChanged();
    void Report(const QString& message) const;

    QVariant DisplayValue(int viewRow, int column) const;
    QVariant EditValue(int viewRow, int column) const;
    QVariant ToolTip(int viewRow, int column) const;
    bool IsNullCell(int viewRow, int column) const;
    data::Value CellValue(int viewRow, int column) const;
    // The display text of a stored row's blob or array, read once and then cached.
    QString StoredValueText(int viewRow, int column) const;
    void WriteCell(int viewRow, int column, const data::Value& value);

    QVariant RowNote(int viewRow, int role) const;

    data::DataSet* dataSet_ = nullptr;
    bool readOnly_ = false;
    QString noteTitle_;
    RowText noteText_;
    ErrorHandler errorHandler_;

    // What the model shows, which trails the data set during a notification.
    data::DataSetState state_ = data::DataSetState::Inactive;
    int columns_ = 0;
    int dataRows_ = 0;   // rows of the data set shown
    int newRow_ = -1;    // view row of the new row being inserted
    bool fetchFailed_ = false;  // no more fetching after a failed read, until reset

    // Blob and array display texts of stored rows, by (data row, field).
    mutable std::map<std::pair<int, int>, QString> blobTexts_;
};

}  // namespace tolvane::forms
