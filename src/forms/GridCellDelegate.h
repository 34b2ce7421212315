#pragma once
// GridCellDelegate: paints and edits the cells of a DBGrid.
//
// It writes DataGridModel::NullText() in NULL cells (the model gives them no
// display text, and a grey italic font), draws column and row lines one kind
// at a time when the grid wants only one of them, edits text blobs in a
// multi-line editor, and keeps track of the one editor that is open, so the
// grid can store or drop its contents before it moves to another row.

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

namespace tolvane::forms {

class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit GridCellDelegate(QObject* parent = nullptr);

    // Lines drawn by the delegate itself: the view draws both kinds or none.
    void SetLines(bool columnLines, bool rowLines);

    // The editor open in the grid and its cell; null/invalid when none is.
    QWidget* OpenEditor() const { return editor_.data(); }
    QModelIndex OpenEditorIndex() const { return editorIndex_; }
    // Stores the editor's contents into the model: the model's setData result.
    bool Commit(QWidget* editor, const QModelIndex& index) const;
    // Whether a value was refused while the current event is handled. Qt
    // stores an editor by itself when it loses the focus, just before the
    // view moves to the cell clicked or keyed to; such a move must not happen.
    bool CommitJustRefused() const { return commitRefused_; }

    // The text the cell is painted with.
    QString TextShown(const QModelIndex& index) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    bool columnLines_ = false;
    bool rowLines_ = false;
    mutable QPointer<QWidget> editor_;
    mutable QPersistentModelIndex editorIndex_;
    mutable bool commitRefused_ = false;
};

}  // namespace tolvane::forms
