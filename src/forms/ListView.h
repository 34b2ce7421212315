#pragma once
// TListView: a list view in report style (rows of a caption and sub-items
// under column titles), with its column widths as a setting and its drag
// events as signals, so that the window decides what a drop means.
//
// A drag that starts in a TListView carries the private MIME type
// DragMimeType(), which names the list view. A drop target learns from it
// where a drag came from even when the drop event has no source (an event
// sent straight to the target), and takes the dragged item from the source's
// selection.

#include <QStringList>
#include <QTreeWidget>

class QMimeData;

namespace tolvane::forms {

class TListView : public QTreeWidget {
    Q_OBJECT
    // The width of each column, in pixels, first column first.
    Q_PROPERTY(QStringList ColumnWidths READ ColumnWidths WRITE SetColumnWidths)

public:
    explicit TListView(QWidget* parent = nullptr);
    ~TListView() override;

    QStringList ColumnWidths() const;
    void SetColumnWidths(const QStringList& widths);

    static QString DragMimeType() { return QStringLiteral("application/x-tolvane-listview-items"); }
    // The list view of this process whose drag data is data; null when data
    // has no such MIME part, comes from another process, or names a list
    // view that no longer exists.
    static TListView* DragSource(const QMimeData* data);

signals:
    // Something is dragged over the point x, y (client coordinates) from
    // source: the TListView that the drag data names, else the event's own
    // source widget (null when the drag comes from another program). A
    // receiver sets accept to allow a drop there; it starts false.
    void DragOver(QObject* source, int x, int y, bool& accept);
    // A drop that DragOver allowed happened at x, y.
    void DragDrop(QObject* source, int x, int y);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    // Items are copied out by a drag, never moved: a move would remove them.
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool AskDragOver(QDropEvent* event);
    void ApplyColumnWidths();

    QStringList widths_;  // kept: columns may come after the widths
};

}  // namespace tolvane::forms
