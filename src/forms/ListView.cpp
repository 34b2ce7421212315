#include "forms/ListView.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QSet>

namespace tolvane::forms {

namespace {

// The list views that exist, so that a pointer read from drag data is only
// ever used when it names one of them.
QSet<const TListView*>& LiveListViews() {
    static QSet<const TListView*> views;
    return views;
}

struct DragData {
    qint64 process = 0;
    quintptr view = 0;
};

QByteArray Encode(const DragData& drag) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << drag.process << static_cast<quint64>(drag.view);
    return bytes;
}

bool Decode(const QMimeData* data, DragData& drag) {
    if (!data || !data->hasFormat(TListView::DragMimeType())) return false;
    QByteArray bytes = data->data(TListView::DragMimeType());
    QDataStream in(&bytes, QIODevice::ReadOnly);
    quint64 view = 0;
    in >> drag.process >> view;
    drag.view = static_cast<quintptr>(view);
    return in.status() == QDataStream::Ok;
}

}  // namespace

TListView::TListView(QWidget* parent) : QTreeWidget(parent) {
    LiveListViews().insert(this);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The last column takes what room is left, so a view a few pixels
    // narrower than its designed columns (our styles draw wider frames than
    // the designs assume) needs no scroll bar that would hide its rows.
    header()->setStretchLastSection(true);
    connect(model(), &QAbstractItemModel::columnsInserted, this, &TListView::ApplyColumnWidths);
}

TListView::~TListView() { LiveListViews().remove(this); }

QStringList TListView::ColumnWidths() const {
    if (!widths_.isEmpty()) return widths_;  // as designed; the last one stretches
    QStringList widths;
    for (int column = 0; column < columnCount(); ++column) widths << QString::number(columnWidth(column));
    return widths;
}

void TListView::SetColumnWidths(const QStringList& widths) {
    widths_ = widths;
    ApplyColumnWidths();
}

void TListView::ApplyColumnWidths() {
    // The last column isn't given its width: it stretches over what is left
    // (a header never shrinks a stretched section below a width set on it).
    for (int column = 0; column < widths_.size() && column + 1 < columnCount(); ++column)
        setColumnWidth(column, widths_[column].toInt());
}

QStringList TListView::mimeTypes() const { return {DragMimeType()}; }

// The drop target reads the dragged item from the source's selection, so the
// data names only the source.
QMimeData* TListView::mimeData(const QList<QTreeWidgetItem*>&) const {
    const DragData drag{QCoreApplication::applicationPid(), reinterpret_cast<quintptr>(this)};
    auto* data = new QMimeData;
    data->setData(DragMimeType(), Encode(drag));
    return data;
}

TListView* TListView::DragSource(const QMimeData* data) {
    DragData drag;
    if (!Decode(data, drag) || drag.process != QCoreApplication::applicationPid()) return nullptr;
    for (const TListView* view : LiveListViews())
        if (reinterpret_cast<quintptr>(view) == drag.view) return const_cast<TListView*>(view);
    return nullptr;
}

bool TListView::AskDragOver(QDropEvent* event) {
    QObject* source = DragSource(event->mimeData());
    if (!source) source = event->source();
    bool accept = false;
    const QPoint point = event->position().toPoint();
    emit DragOver(source, point.x(), point.y(), accept);
    if (accept) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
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
    QObject* source = DragSource(event->mimeData());
    if (!source) source = event->source();
    const QPoint point = event->position().toPoint();
    emit DragDrop(source, point.x(), point.y());
}

}  // namespace tolvane::forms
