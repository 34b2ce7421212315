#pragma once
// How tall a window must be for a list inside it to show a number of rows.
// Worked out from the size hints of the window's layouts, so it holds for a
// window that has not been shown yet, whatever font and style are in force.

class QTreeWidget;
class QWidget;

namespace tolvane::forms {

class TPanel;

// The height of a list's area for rows whole rows under its header: its
// frame, its header and rows rows of one line of text each.
int RoomForRows(QTreeWidget* list, int rows);

// The client height of window at which list shows rows whole rows, when
// every other control of window keeps its own height, except panelAbove:
// the panel sharing a splitter with the list's panel, which keeps its
// splitter height (TPanel::Height). The list must be empty.
int WindowHeightForRows(QWidget* window, QTreeWidget* list, TPanel* panelAbove, int rows);

}  // namespace tolvane::forms
