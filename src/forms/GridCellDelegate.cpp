/*
 * Edits, stores and draws grid cells on top of Qt's styled delegate. createEditor records the open
 * editor with its cell and destroyEditor clears that record; both are const in Qt, hence the
 * mutable members. Values reach the model through Commit, and when the view's own call to
 * setModelData is refused, a flag stays up until the event loop comes round again. Painting and
 * TextShown both go through initStyleOption, so they agree on the text of a NULL cell.
 */
#include "forms/GridCellDelegate.h"

#include "data/values/FieldDef.h"
#include "forms/DataGridModel.h"

#include <QApplication>
#include <QMetaProperty>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTimer>

namespace tolvane::forms {

namespace {

bool IsTextBlob(const QModelIndex& index) {
    return index.data(DataGridModel::FieldKindRole).toInt() == static_cast<int>(data::FieldKind::TextBlob);
}

// Lines a text blob's editor shows at least.
constexpr int kBlobEditorLines = 5;

}  // namespace

GridCellDelegate::GridCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void GridCellDelegate::SetLines(bool columnLines, bool rowLines) {
    columnLines_ = columnLines;
    rowLines_ = rowLines;
}

QWidget* GridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QWidget* editor;
    if (IsTextBlob(index)) {
        // A line editor would lose the line breaks.
        auto* text = new QPlainTextEdit(parent);
        // Tab moves the focus on instead of typing a tab character into the blob.
        text->setTabChangesFocus(true);
        editor = text;
    } else {
        editor = QStyledItemDelegate::createEditor(parent, option, index);
    }
    editor_ = editor;
    editorIndex_ = index;
    return editor;
}

void GridCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Only the recorded editor clears the record: an older one destroyed after a new one has
    // opened must not wipe the new one's entry.
    if (editor_ == editor) {
        editor_ = nullptr;
        editorIndex_ = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool GridCellDelegate::Commit(QWidget* editor, const QModelIndex& index) const {
    QAbstractItemModel* model = const_cast<QAbstractItemModel*>(index.model());
    if (!editor || !model) return false;
    // The value is read from the property the widget's class marks as USER, such as text for a
    // QLineEdit or plainText for a QPlainTextEdit. A class without one can't be stored and gives
    // false.
    const QByteArray property = editor->metaObject()->userProperty().name();
    if (property.isEmpty()) return false;
    return model->setData(index, editor->property(property.constData()), Qt::EditRole);
}

// Ignores the model passed in, since Commit takes it from the index. Only the first refusal starts
// the timer; later ones in the same event find the flag already up.
void GridCellDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    if (Commit(editor, index) || commitRefused_) return;
    commitRefused_ = true;
    // Forgotten once the event that stored the editor has been handled.
    QTimer::singleShot(0, this, [this] { commitRefused_ = false; });
}

void GridCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (qobject_cast<QPlainTextEdit*>(editor)) {
        QRect r = editor->geometry();
        // The base class has fitted the editor to the cell; this only ever makes it taller. With a
        // line spacing of 16 the least height is 5 * 16 + 8 = 88, so a 20 pixel row gets 88 and a
        // 120 pixel row stays at 120.
        r.setHeight(std::max(r.height(), kBlobEditorLines * option.fontMetrics.lineSpacing() + 8));
        editor->setGeometry(r);
    }
}

void GridCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(DataGridModel::IsNullRole).toBool()) {
        option->text = DataGridModel::NullText();
        // The base class sets this flag only when the model has display data, which a NULL cell
        // lacks; without it the style would draw no text.
        option->features |= QStyleOptionViewItem::HasDisplay;
    }
}

QString GridCellDelegate::TextShown(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option.text;
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    if (!columnLines_ && !rowLines_) return;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The style hint is an int that carries the colour as a QRgb value.
    const QColor color = static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &option, widget));
    painter->save();
    painter->setPen(color);
    const QRect r = option.rect;
    if (columnLines_) painter->drawLine(r.topRight(), r.bottomRight());
    if (rowLines_) painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

}  // namespace tolvane::forms
