#include "settings/HistoryDBComboBox.h"

#include "settings/HistoryGridTypingHelp.h"
#include "settings/HistoryList.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <exception>

namespace tolvane::settings {

namespace {

// Watches the keys typed into one cell editor of the linked column.
class TCellKeyWatcher : public QObject {
public:
    using TKeyHandler = std::function<void(QLineEdit* editor, const QModelIndex& cell)>;

    TCellKeyWatcher(QComboBox* editor, const QModelIndex& cell, TKeyHandler onKey)
        : QObject(editor), editor_(editor), cell_(cell), onKey_(std::move(onKey)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && TypesCompletableCharacter(*static_cast<QKeyEvent*>(event)))
            onKey_(editor_->lineEdit(), cell_);
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox* editor_;
    QPersistentModelIndex cell_;
    TKeyHandler onKey_;
};

class TWritingField {
public:
    explicit TWritingField(bool& flag) : flag_(flag) { flag_ = true; }
    ~TWritingField() { flag_ = false; }

private:
    bool& flag_;
};

}  // namespace

// The linked column's editor: an editable drop-down whose pick list is the
// box's drop-down list as it stands when the cell is edited.
class THistoryPickListDelegate : public QStyledItemDelegate {
public:
    explicit THistoryPickListDelegate(TDBHistoryComboBox* box) : QStyledItemDelegate(box), box_(box) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* editor = new QComboBox(parent);
        editor->setEditable(true);
        editor->setInsertPolicy(QComboBox::NoInsert);
        editor->setCompleter(nullptr);
        editor->setFrame(false);
        for (int i = 0; i < box_->count(); ++i) editor->addItem(box_->itemText(i));
        // Keys reach the line edit through the combo box, its focus proxy.
        // An editor may outlive the box.
        editor->installEventFilter(new TCellKeyWatcher(
            editor, index, [box = QPointer<TDBHistoryComboBox>(box_)](QLineEdit* lineEdit, const QModelIndex& cell) {
                if (box) box->CellKeyPressed(lineEdit, cell);
            }));
        return editor;
    }

    // All selected, as in a plain cell editor: the first key typed replaces it.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* combo = static_cast<QComboBox*>(editor);
        combo->setEditText(index.data(Qt::EditRole).toString());
        combo->lineEdit()->selectAll();
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    TDBHistoryComboBox* box_;
};

TDBHistoryComboBox::TDBHistoryComboBox(QWidget* parent)
    : THistoryComboBox(parent), pickList_(new THistoryPickListDelegate(this)) {
    connect(lineEdit(), &QLineEdit::textEdited, this, &TDBHistoryComboBox::UserEdited);
    // Picking from the drop-down changes the text without an edit signal.
    connect(this, &QComboBox::activated, this, [this] { UserEdited(Text()); });
}

TDBHistoryComboBox::~TDBHistoryComboBox() {
    SetDataSource(nullptr);
    UnlinkGrid();
}

void TDBHistoryComboBox::SetMaxLength(int maxLength) {
    maxLength_ = maxLength;
    lineEdit()->setMaxLength(maxLength > 0 ? maxLength : 32767);
}

void TDBHistoryComboBox::SetDataSource(data::DataSet* dataSet) {
    if (dataSet == dataSource_) return;
    if (dataSource_) dataSource_->RemoveObserver(this);
    dataSource_ = dataSet;
    if (dataSource_) dataSource_->AddObserver(this);
    RefreshQuietly();
}

void TDBHistoryComboBox::SetDataField(const QString& fieldName) {
    dataField_ = fieldName;
    RefreshQuietly();
}

int TDBHistoryComboBox::FieldIndex() const {
    if (!dataSource_ || !dataSource_->Active() || dataField_.isEmpty()) return -1;
    return dataSource_->FindField(dataField_.toStdString());
}

void TDBHistoryComboBox::RefreshFromField() {
    const int field = FieldIndex();
    if (field < 0) return;
    QString text;
    if (dataSource_->RecNo() >= 0 || dataSource_->EditingRow() >= 0)
        text = QString::fromStdString(dataSource_->GetValue(field).ToText());
    if (text != Text()) setEditText(text);
    textModified_ = false;
}

void TDBHistoryComboBox::RefreshQuietly() noexcept {
    try {
        RefreshFromField();
    } catch (const std::exception&) {
        // The data set can't give the value now; the text stays as it is.
    }
}

void TDBHistoryComboBox::WriteField(const QString& text) {
    const int field = FieldIndex();
    if (field < 0) return;
    TWritingField writing(writingField_);
    if (dataSource_->State() == data::DataSetState::Browse) dataSource_->Edit();
    dataSource_->SetValue(field, data::Value::Text(text.toStdString()));
}

void TDBHistoryComboBox::UserEdited(const QString& text) {
    textModified_ = true;
    try {
        WriteField(text);
        textModified_ = false;
    } catch (const std::exception&) {
        // Half-typed input the field refuses yet; it is written, or refused
        // for good, when the box is left.
    }
}

void TDBHistoryComboBox::Exit() {
    if (textModified_) {
        WriteField(Text());
        textModified_ = false;
    }
    THistoryComboBox::Exit();
}

void TDBHistoryComboBox::RememberOnExit() {
    if (addStringMode_.testFlag(addOnExit)) THistoryComboBox::RememberOnExit();
}

void TDBHistoryComboBox::CompleteTo(const QString& entry, int typedLength) {
    if (FieldIndex() < 0) {
        THistoryComboBox::CompleteTo(entry, typedLength);
        return;
    }
    try {
        WriteField(entry);
        RefreshFromField();
    } catch (const std::exception&) {
        return;  // the field keeps what was typed
    }
    const int length = static_cast<int>(Text().size());
    if (typedLength <= length) lineEdit()->setSelection(typedLength, length - typedLength);
}

void TDBHistoryComboBox::SetDBGrid(QAbstractItemView* grid) {
    if (grid == grid_) return;
    UnlinkGrid();
    grid_ = grid;
    LinkGrid();
}

void TDBHistoryComboBox::SetDBColumn(int column) {
    if (column == gridColumn_) return;
    UnlinkGrid();
    gridColumn_ = column;
    LinkGrid();
}

void TDBHistoryComboBox::LinkGrid() {
    if (!grid_ || gridColumn_ < 0) return;
    replacedDelegate_ = grid_->itemDelegateForColumn(gridColumn_);
    grid_->setItemDelegateForColumn(gridColumn_, pickList_);
}

void TDBHistoryComboBox::UnlinkGrid() {
    if (!grid_ || gridColumn_ < 0) return;
    if (grid_->itemDelegateForColumn(gridColumn_) == pickList_)
        grid_->setItemDelegateForColumn(gridColumn_, replacedDelegate_);
    replacedDelegate_ = nullptr;
}

void TDBHistoryComboBox::CellKeyPressed(QLineEdit* editor, const QModelIndex& cell) {
    if (!gridTypeHelp_ || !grid_ || cell.column() != gridColumn_) return;
    TTypingHelp::Instance().Start(this, grid_, editor, cell);
}

void TDBHistoryComboBox::DataSetStateChanged(data::DataSet&) {
    if (!writingField_) RefreshQuietly();
}

void TDBHistoryComboBox::DataSetReset(data::DataSet&) { RefreshQuietly(); }

void TDBHistoryComboBox::DataSetRowInserted(data::DataSet&, int row) { RowPosted(row); }

void TDBHistoryComboBox::DataSetRowRemoved(data::DataSet&, int) { RefreshQuietly(); }

void TDBHistoryComboBox::DataSetRowChanged(data::DataSet&, int row) { RowPosted(row); }

// The data set tells of an inserted or changed row only when it posts one.
void TDBHistoryComboBox::RowPosted(int row) {
    // Observers must not throw: a value that can't be read is not remembered.
    try {
        const int field = FieldIndex();
        if (field >= 0 && addStringMode_.testFlag(addOnUpdate) && !dataSource_->IsNullAt(row, field))
            AddHistoryEntry(this, QString::fromStdString(dataSource_->GetValueAt(row, field).ToText()));
    } catch (const std::exception&) {
    }
    RefreshQuietly();
}

}  // namespace tolvane::settings
