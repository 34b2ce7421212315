#pragma once
// DBGrid: a data grid over one data set (a table cursor or a memory table).
//
// To show a data set, a window binds it and, if it wants, sets the options:
//
//     grid->SetDataSet(&DataModuleMain->IBTableOrigen);   // not owned
//     connect(grid->GridModel(), &DataGridModel::StateChanged, ...);  // caption
//
// The grid shows one column per field, titled with the field name, and reads
// rows as the user scrolls (DataGridModel). It edits the data set itself, as a
// data grid does:
//   - typing in a cell puts the row in edit; leaving the row (mouse, arrows,
//     Tab, Page keys) posts an edited or inserted row with the data set's
//     Post(), whose AfterPost handler commits it for the browse tables. A post
//     the database refuses is shown as an error and the grid stays on the
//     row, still in edit;
//   - Escape cancels the pending row (an open cell editor first drops what
//     was typed in it);
//   - Insert inserts a new row before the current one, Down on the last row
//     appends one (none while the new last row is still untouched);
//   - Ctrl+Delete deletes the current row, after the question "Delete
//     record?" under dgConfirmDelete;
//   - the current row of the view follows the data set's current row, and
//     the data set moves to the row the user picks. The data set reports no
//     moves of its own: the grid follows after each change the data set does
//     report, and SyncCurrentRow() makes it follow at once.
//   - the row indicator (vertical header) marks the current row: a triangle
//     while browsing, I while editing, * for a new row.
//
// No failure escapes a Qt slot or event handler: every one goes through the
// program's error guard (platform/ErrorGuard.h), which shows it in the error
// box, and the question is asked with the guard's AskYesNo; so a window that
// holds a grid sets nothing up for them, and tests answer them where they
// answer every other box.

#include "forms/DataGridModel.h"

#include <QString>
#include <QTableView>

#include <functional>

namespace tolvane::data {
class DataSet;
}

namespace tolvane::forms {

class GridCellDelegate;

class DBGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(GridOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

public:
    enum GridOption {
        dgEditing = 0x001,       // cells can be edited, rows inserted and deleted
        dgTitles = 0x002,        // column titles
        dgIndicator = 0x004,     // row indicator column
        dgColumnResize = 0x008,  // columns can be resized
        dgColLines = 0x010,      // lines between columns
        dgRowLines = 0x020,      // lines between rows
        dgTabs = 0x040,          // Tab moves from cell to cell
        dgConfirmDelete = 0x080, // Ctrl+Delete asks first
        dgCancelOnExit = 0x100,  // leaving the grid drops an untouched new row
    };
    Q_DECLARE_FLAGS(GridOptions, GridOption)
    Q_FLAG(GridOptions)

    // The options a grid starts with.
    static constexpr GridOptions DefaultOptions =
        GridOptions::fromInt(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                             dgConfirmDelete | dgCancelOnExit);

    // The question asked before a row is deleted.
    static QString DeleteQuestion() { return QStringLiteral("Delete record?"); }

    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    // The data set shown; null shows nothing. Not owned: it must outlive the
    // grid or be unbound first.
    void SetDataSet(data::DataSet* dataSet);
    data::DataSet* DataSet() const;
    // The grid's own model (owned by the grid), for its signals.
    DataGridModel* GridModel() const { return model_; }

    GridOptions Options() const { return options_; }
    void SetOptions(GridOptions options);
    // A read-only grid changes nothing, whatever its options.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // The grid's row operations, also reached through the keys above. Each
    // shows its failure in the error box and returns normally.
    void InsertRow();  // Insert
    void AppendRow();  // Down on the last row
    void CancelRow();  // Escape
    void DeleteRow();  // Ctrl+Delete
    // Stores an open cell editor and posts a changed pending row (drops an
    // unchanged one). False when that was refused.
    bool PostRow();

    // Makes the view's current row the data set's current row.
    void SyncCurrentRow();

    // Whether the user may change the data set through this grid now.
    bool CanModify() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class GridSelectionModel;

    // The index that may become current in place of `requested`: on a move to
    // another row the pending row is posted first and the data set follows;
    // if the post is refused the grid stays on its row.
    QModelIndex RowChangeTarget(const QModelIndex& requested);
    bool SyncingCurrentRow() const { return syncing_; }

    // Stores the open cell editor's contents; false when refused (the editor
    // stays open).
    bool CommitOpenEditor();
    void DropOpenEditor();
    // Runs an operation of the data set through the error guard; false when
    // it failed.
    bool Guarded(const std::function<void()>& operation);
    void ScheduleSync();
    void ApplyOptions();
    void SizeColumnsToFields();
    bool OnLastRow() const;

    DataGridModel* model_;
    GridCellDelegate* delegate_;
    GridOptions options_ = DefaultOptions;
    bool readOnly_ = false;
    bool syncing_ = false;
    bool syncScheduled_ = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DBGrid::GridOptions)

}  // namespace tolvane::forms
