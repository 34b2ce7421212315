#include "forms/DBGrid.h"

#include "data/cursors/DataSet.h"
#include "forms/GridCellDelegate.h"
#include "platform/ErrorGuard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QTimer>

#include <algorithm>

namespace tolvane::forms {

using data::DataSetState;
using data::FieldKind;

// Lets the grid post the pending row before the view moves to another row,
// and keep the view where it is when the post is refused.
class GridSelectionModel : public QItemSelectionModel {
public:
    GridSelectionModel(QAbstractItemModel* model, DBGrid* grid) : QItemSelectionModel(model, grid), grid_(grid) {}

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
        if (grid_->SyncingCurrentRow() || !index.isValid() || index.row() == currentIndex().row()) {
            QItemSelectionModel::setCurrentIndex(index, command);
            return;
        }
        QItemSelectionModel::setCurrentIndex(grid_->RowChangeTarget(index), command);
    }

private:
    DBGrid* grid_;
};

namespace {

// Characters a column shows at first, by its field.
int ColumnChars(const data::FieldDef& field) {
    // What can't be read says so, with its type.
    if (field.unreadable) return static_cast<int>(field.declaredType.size()) + 16;
    // INT128, DECFLOAT and the zoned times, wide enough for their digits and
    // zones.
    if (!field.declaredType.empty()) return std::min(field.charLength + 4, 50);
    switch (field.kind) {
        case FieldKind::Text: return std::clamp(field.charLength > 0 ? field.charLength : field.size, 4, 40);
        case FieldKind::SmallInt: return 6;
        case FieldKind::Integer: return 11;
        case FieldKind::LargeInt: return 20;
        case FieldKind::FixedPoint: return field.precision + 2;
        case FieldKind::Float: return 16;
        case FieldKind::DateTime: return 24;
        case FieldKind::Date: return 10;
        case FieldKind::Time: return 13;
        case FieldKind::Boolean: return 7;
        case FieldKind::TextBlob:
        case FieldKind::BinaryBlob:
        case FieldKind::Array: return 24;
    }
    return 10;
}

}  // namespace

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent), model_(new DataGridModel(this)), delegate_(new GridCellDelegate(this)) {
    setModel(model_);
    QItemSelectionModel* standard = selectionModel();
    setSelectionModel(new GridSelectionModel(model_, this));
    delete standard;
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);

    const QFontMetrics metrics = fontMetrics();
    QHeaderView* indicator = verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(metrics.height() + 6);
    indicator->setFixedWidth(metrics.horizontalAdvance(DataGridModel::BrowseMark()) + 12);
    indicator->setHighlightSections(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);

    model_->SetErrorHandler([](const QString& message) { platform::ShowErrorMessage(message); });
    connect(model_, &DataGridModel::DataSetChanged, this, &DBGrid::ScheduleSync);
    connect(model_, &QAbstractItemModel::modelReset, this, &DBGrid::SizeColumnsToFields);
    ApplyOptions();
}

DBGrid::~DBGrid() = default;

void DBGrid::SetDataSet(data::DataSet* dataSet) {
    DropOpenEditor();
    model_->SetDataSet(dataSet);
    SyncCurrentRow();
}

data::DataSet* DBGrid::DataSet() const { return model_->DataSet(); }

void DBGrid::SetOptions(GridOptions options) {
    options_ = options;
    ApplyOptions();
}

void DBGrid::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    ApplyOptions();
}

void DBGrid::ApplyOptions() {
    const bool editing = options_.testFlag(dgEditing) && !readOnly_;
    model_->SetReadOnly(!editing);
    setEditTriggers(editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed
                            : QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setVisible(options_.testFlag(dgTitles));
    verticalHeader()->setVisible(options_.testFlag(dgIndicator));
    horizontalHeader()->setSectionResizeMode(options_.testFlag(dgColumnResize) ? QHeaderView::Interactive
                                                                               : QHeaderView::Fixed);
    // The view draws both kinds of lines or none; one kind alone is the delegate's.
    const bool columnLines = options_.testFlag(dgColLines), rowLines = options_.testFlag(dgRowLines);
    setShowGrid(columnLines && rowLines);
    delegate_->SetLines(columnLines && !rowLines, rowLines && !columnLines);
    setTabKeyNavigation(options_.testFlag(dgTabs));
    viewport()->update();
}

bool DBGrid::Guarded(const std::function<void()>& operation) {
    if (platform::Guard(operation)) return true;
    // The row indicator shows the state the failure left the data set in.
    verticalHeader()->viewport()->update();
    return false;
}

bool DBGrid::CanModify() const { return !readOnly_ && options_.testFlag(dgEditing) && model_->CanModify(); }

bool DBGrid::CommitOpenEditor() {
    QWidget* editor = delegate_->OpenEditor();
    if (!editor) return true;
    const QModelIndex index = delegate_->OpenEditorIndex();
    // A refused value keeps its editor open, so the user can mend it.
    if (index.isValid() && !delegate_->Commit(editor, index)) return false;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void DBGrid::DropOpenEditor() {
    if (QWidget* editor = delegate_->OpenEditor()) closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QModelIndex DBGrid::RowChangeTarget(const QModelIndex& requested) {
    data::DataSet* ds = DataSet();
    if (!ds || !ds->Active()) return requested;
    const int column = requested.column();
    const auto stay = [&] {
        const int row = model_->CurrentRow();
        return row >= 0 ? model_->index(row, column) : currentIndex();
    };
    // Ending the pending row may add or drop the new row, moving the target.
    const QPersistentModelIndex target(requested);
    if (delegate_->CommitJustRefused() || !CommitOpenEditor()) return stay();
    if (!Guarded([&] { ds->CheckBrowseMode(); })) return stay();
    if (!target.isValid()) return stay();
    const int row = model_->DataRow(target.row());
    if (row >= 0) Guarded([&] { ds->MoveTo(row); });
    verticalHeader()->viewport()->update();
    return stay();
}

void DBGrid::SyncCurrentRow() {
    syncScheduled_ = false;
    const int row = model_->CurrentRow();
    const QModelIndex current = currentIndex();
    syncing_ = true;
    if (row < 0) {
        if (current.isValid()) selectionModel()->clearCurrentIndex();
    } else if (current.row() != row) {
        const int column = current.isValid() ? current.column() : 0;
        selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::ClearAndSelect);
    }
    syncing_ = false;
    verticalHeader()->viewport()->update();
}

void DBGrid::ScheduleSync() {
    if (syncScheduled_) return;
    syncScheduled_ = true;
    // Some moves of the data set come after its last notification (a reread
    // returns to its row), so the grid follows once the operation is over.
    QTimer::singleShot(0, this, [this] {
        if (syncScheduled_) SyncCurrentRow();
    });
}

bool DBGrid::OnLastRow() const {
    const int rows = model_->rowCount();
    return rows == 0 || currentIndex().row() == rows - 1;
}

void DBGrid::InsertRow() {
    data::DataSet* ds = DataSet();
    if (!CanModify() || !CommitOpenEditor()) return;
    Guarded([&] { ds->Insert(); });
    SyncCurrentRow();
}

void DBGrid::AppendRow() {
    data::DataSet* ds = DataSet();
    if (!CanModify()) return;
    // An untouched new row at the end already is the row to fill in.
    if (ds->State() == DataSetState::Insert && !ds->Modified() && model_->NewRow() == model_->rowCount() - 1)
        return;
    if (!CommitOpenEditor()) return;
    Guarded([&] { ds->Append(); });
    SyncCurrentRow();
}

void DBGrid::CancelRow() {
    data::DataSet* ds = DataSet();
    DropOpenEditor();
    if (!ds || !ds->Active()) return;
    Guarded([&] { ds->Cancel(); });
    SyncCurrentRow();
}

void DBGrid::DeleteRow() {
    data::DataSet* ds = DataSet();
    if (!CanModify() || model_->rowCount() == 0) return;
    DropOpenEditor();
    if (options_.testFlag(dgConfirmDelete) && !platform::AskYesNo(DeleteQuestion())) return;
    Guarded([&] { ds->Delete(); });
    SyncCurrentRow();
}

bool DBGrid::PostRow() {
    data::DataSet* ds = DataSet();
    if (!ds || !ds->Active()) return true;
    if (!CommitOpenEditor()) return false;
    const bool posted = Guarded([&] { ds->CheckBrowseMode(); });
    SyncCurrentRow();
    return posted;
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    data::DataSet* ds = DataSet();
    const bool pending =
        ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert);
    const bool deleting = event->key() == Qt::Key_Delete && modifiers == Qt::ControlModifier;
    // A key the cell editor left to the grid (Up, Down, Page keys, Insert)
    // stores the editor first; a refused value keeps the editor and its text.
    if (delegate_->OpenEditor() && !deleting && !CommitOpenEditor()) return;
    switch (event->key()) {
        case Qt::Key_Escape:
            if (modifiers == Qt::NoModifier && pending) {
                CancelRow();
                return;
            }
            break;
        case Qt::Key_Insert:
            if (modifiers == Qt::NoModifier && CanModify()) {
                InsertRow();
                return;
            }
            break;
        case Qt::Key_Delete:
            if (modifiers == Qt::ControlModifier && CanModify()) {
                DeleteRow();
                return;
            }
            break;
        case Qt::Key_Down:
            if (modifiers != Qt::NoModifier || !OnLastRow()) break;
            if (model_->canFetchMore(QModelIndex())) {
                model_->fetchMore(QModelIndex());
                break;  // and move down into the rows just read
            }
            if (CanModify()) {
                AppendRow();
                return;
            }
            break;
        default: break;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::focusInEvent(QFocusEvent* event) {
    // Before the view picks a current cell of its own, which would move the data set.
    SyncCurrentRow();
    QTableView::focusInEvent(event);
}

void DBGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    if (!options_.testFlag(dgCancelOnExit)) return;
    // Only leaving the grid for another control of the window counts, not a
    // cell editor taking the focus, nor another window or a popup.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus)) return;
    data::DataSet* ds = DataSet();
    if (ds && ds->State() == DataSetState::Insert && !ds->Modified()) {
        Guarded([&] { ds->Cancel(); });
        SyncCurrentRow();
    }
}

void DBGrid::showEvent(QShowEvent* event) {
    SyncCurrentRow();
    QTableView::showEvent(event);
}

void DBGrid::SizeColumnsToFields() {
    const data::DataSet* ds = DataSet();
    if (!ds) return;
    const QFontMetrics metrics = fontMetrics();
    const int charWidth = metrics.averageCharWidth();
    const int note = model_->RowNoteColumn();
    for (int column = 0; column < model_->columnCount() && column != note; ++column) {
        const data::FieldDef& field = ds->Field(column);
        const int title = metrics.horizontalAdvance(QString::fromStdString(field.name));
        horizontalHeader()->resizeSection(column, std::max(title, ColumnChars(field) * charWidth) + 12);
    }
    // The note column as wide as its longest first line, so each reads whole.
    if (note >= 0) {
        int width = metrics.horizontalAdvance(model_->headerData(note, Qt::Horizontal).toString());
        for (int row = 0; row < model_->rowCount(); ++row)
            width = std::max(width, metrics.horizontalAdvance(model_->index(row, note).data().toString()));
        horizontalHeader()->resizeSection(note, width + 12);
    }
}

}  // namespace tolvane::forms
