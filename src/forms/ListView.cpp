#include "forms/ListView.h"

#include <QDropEvent>
#include <QHeaderView>

namespace tolvane::forms {

TListView::TListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    connect(model(), &QAbstractItemModel::columnsInserted, this, &TListView::ApplyColumnWidths);
}

QStringList TListView::ColumnWidths() const {
    QStringList widths;
    for (int column = 0; column < columnCount(); ++column) widths << QString::number(columnWidth(column));
    return widths;
}

void TListView::SetColumnWidths(const QStringList& widths) {
    widths_ = widths;
    ApplyColumnWidths();
}

void TListView::ApplyColumnWidths() {
    for (int column = 0; column < widths_.size() && column < columnCount(); ++column)
        setColumnWidth(column, widths_[column].toInt());
}

bool TListView::AskDragOver(QDropEvent* event) {
    bool accept = false;
    const QPoint point = event->position().toPoint();
    emit DragOver(event->source(), point.x(), point.y(), accept);
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
    return accept;
}

void TListView::dragEnterEvent(QDragEnterEvent* event) {
    // Entering is the first move: refusing it here would end the drag's
    // visit, so the enter is taken and each move decides.
    AskDragOver(event);
    event->accept();
}

void TListView::dragMoveEvent(QDragMoveEvent* event) { AskDragOver(event); }

void TListView::dropEvent(QDropEvent* event) {
    if (!AskDragOver(event)) return;
    const QPoint point = event->position().toPoint();
    emit DragDrop(event->source(), point.x(), point.y());
}

}  // namespace tolvane::forms
