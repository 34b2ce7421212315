#pragma once
// TDBHistoryComboBox: the remembered-entry combo box bound to a field of a
// data set. It shares the history ids, lists, files and the program-wide
// KeepGlobalHistory flag with THistoryComboBox, and adds:
// - a data link (DataSource, DataField): the box shows the field's value of
//   the current row and writes what the user types into it, putting the
//   data set in edit mode; completion sets the field's value;
// - AddStringMode: remember the text when the box loses the focus
//   (addOnExit), and the field's value whenever the data set posts a row
//   (addOnUpdate); both on by default;
// - a linked grid (DBGrid, DBColumn): the grid's column gets the box's
//   entries as its pick list (an editable drop-down editor), and with
//   EnabledGridTypeHelp what is typed in that column is completed as well.
//
// The data set does not tell of moves to another row; call RefreshFromField
// after moving it. The data set and the grid must outlive their link (unlink
// with SetDataSource(nullptr) and SetDBGrid(nullptr) before deleting them).

#include "settings/HistoryComboBox.h"

#include "data/cursors/DataSet.h"

#include <QAbstractItemView>
#include <QPointer>

namespace tolvane::settings {

class THistoryPickListDelegate;

class TDBHistoryComboBox : public THistoryComboBox, private data::DataSetObserver {
    Q_OBJECT
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(TAddStringMode AddStringMode READ AddStringMode WRITE SetAddStringMode)
    Q_PROPERTY(bool EnabledGridTypeHelp READ EnabledGridTypeHelp WRITE SetEnabledGridTypeHelp)
    Q_PROPERTY(QAbstractItemView* DBGrid READ DBGrid WRITE SetDBGrid)
    Q_PROPERTY(int DBColumn READ DBColumn WRITE SetDBColumn)

public:
    enum TAddStringModeItem { addOnExit = 0x1, addOnUpdate = 0x2 };
    Q_DECLARE_FLAGS(TAddStringMode, TAddStringModeItem)
    Q_FLAG(TAddStringMode)

    explicit TDBHistoryComboBox(QWidget* parent = nullptr);
    // Unlinks the data set and the grid (the grid's column gets its own
    // editor back), then detaches like any history box.
    ~TDBHistoryComboBox() override;

    // Longest text the user can type; 0 for no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength);

    // The data set whose field the box edits; not owned, may be null.
    data::DataSet* DataSource() const { return dataSource_; }
    void SetDataSource(data::DataSet* dataSet);
    // The field's name, found without regard to letter case when the data
    // set is open; a box without a field edits only its own text.
    QString DataField() const { return dataField_; }
    void SetDataField(const QString& fieldName);
    // The box's text from the field's value in the current row (or the row
    // being edited); empty when there is no row or no field.
    void RefreshFromField();

    TAddStringMode AddStringMode() const { return addStringMode_; }
    void SetAddStringMode(TAddStringMode mode) { addStringMode_ = mode; }

    bool EnabledGridTypeHelp() const { return gridTypeHelp_; }
    void SetEnabledGridTypeHelp(bool enabled) { gridTypeHelp_ = enabled; }

    // The grid whose column DBColumn (from 0) gets the pick list. Linking
    // replaces that column's item delegate; unlinking gives it back.
    QAbstractItemView* DBGrid() const { return grid_; }
    void SetDBGrid(QAbstractItemView* grid);
    int DBColumn() const { return gridColumn_; }
    void SetDBColumn(int column);

protected:
    // Writes a typed text that is not in the field yet, then exits like any
    // history box. A field that refuses the text throws (data::DataError,
    // shown by the error guard) before the exit event runs: nothing is
    // remembered and the window's exit handler is not called.
    void Exit() override;
    void RememberOnExit() override;
    // Sets the field to entry (the box then shows it); without a field, the
    // box's text. A field that refuses entry leaves everything as typed.
    void CompleteTo(const QString& entry, int typedLength) override;

private:
    friend class THistoryPickListDelegate;

    int FieldIndex() const;
    void UserEdited(const QString& text);
    // Puts text into the field, editing the current row; throws when refused.
    void WriteField(const QString& text);
    void LinkGrid();
    void UnlinkGrid();
    void CellKeyPressed(QLineEdit* editor, const QModelIndex& cell);

    // DataSetObserver: the box follows what changes in the data set.
    void DataSetStateChanged(data::DataSet&) override;
    void DataSetReset(data::DataSet&) override;
    void DataSetRowInserted(data::DataSet&, int row) override;
    void DataSetRowRemoved(data::DataSet&, int row) override;
    void DataSetRowChanged(data::DataSet&, int row) override;
    void RowPosted(int row);
    void RefreshQuietly() noexcept;

    int maxLength_ = 0;
    data::DataSet* dataSource_ = nullptr;
    QString dataField_;
    TAddStringMode addStringMode_ = TAddStringMode(addOnExit | addOnUpdate);
    bool gridTypeHelp_ = false;
    QPointer<QAbstractItemView> grid_;
    int gridColumn_ = 0;
    THistoryPickListDelegate* pickList_ = nullptr;      // owned by the box
    QPointer<QAbstractItemDelegate> replacedDelegate_;  // the column's own
    bool textModified_ = false;  // typed text not yet in the field
    bool writingField_ = false;  // our own writes don't refresh the text
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TDBHistoryComboBox::TAddStringMode)

}  // namespace tolvane::settings
