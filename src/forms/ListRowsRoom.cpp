#include "forms/ListRowsRoom.h"

#include "forms/Panel.h"

#include <QHeaderView>
#include <QLayout>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <memory>

namespace tolvane::forms {

namespace {

// Drops the size hints that the layouts between widget and window keep, so
// that the next question reads them afresh.
void ForgetSizeHints(QWidget* widget, QWidget* window) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        w->updateGeometry();
        if (QLayout* layout = w->layout()) layout->invalidate();
        if (w == window) break;
    }
}

}  // namespace

int RoomForRows(QTreeWidget* list, int rows) {
    // One row as the view itself sizes it: a probe item, taken out again.
    const auto probe = std::make_unique<QTreeWidgetItem>(QStringList{QStringLiteral("Xg")});
    list->addTopLevelItem(probe.get());
    const int rowHeight = list->sizeHintForRow(0);
    list->takeTopLevelItem(list->indexOfTopLevelItem(probe.get()));
    const int header = list->header()->isHidden() ? 0 : list->header()->sizeHint().height();
    return 2 * list->frameWidth() + header + rows * rowHeight;
}

int WindowHeightForRows(QWidget* window, QTreeWidget* list, TPanel* panelAbove, int rows) {
    const QSize keptMinimum = list->minimumSize();
    list->setMinimumHeight(RoomForRows(list, rows));
    ForgetSizeHints(list, window);
    // Every control at its least height, the list at the height it needs...
    const int tightest = window->minimumSizeHint().height();
    list->setMinimumSize(keptMinimum);
    ForgetSizeHints(list, window);
    // ...and the panel above it at its own height rather than its least.
    return tightest - panelAbove->minimumSizeHint().height() + panelAbove->Height();
}

}  // namespace tolvane::forms
