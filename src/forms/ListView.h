#pragma once
// TListView: a list view in report style (rows of a caption and sub-items
// under column titles), with its column widths as a setting and its drag
// events as signals, so that the window decides what a drop means.

#include <QStringList>
#include <QTreeWidget>

namespace tolvane::forms {

class TListView : public QTreeWidget {
    Q_OBJECT
    // The width of each column, in pixels, first column first.
    Q_PROPERTY(QStringList ColumnWidths READ ColumnWidths WRITE SetColumnWidths)

public:
    explicit TListView(QWidget* parent = nullptr);

    QStringList ColumnWidths() const;
    void SetColumnWidths(const QStringList& widths);

signals:
    // Something is dragged over the point x, y (client coordinates) from
    // source (null when it comes from another program). A receiver sets
    // accept to allow a drop there; it starts false.
    void DragOver(QObject* source, int x, int y, bool& accept);
    // A drop that DragOver allowed happened at x, y.
    void DragDrop(QObject* source, int x, int y);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool AskDragOver(QDropEvent* event);
    void ApplyColumnWidths();

    QStringList widths_;  // kept: columns may come after the widths
};

}  // namespace tolvane::forms
