#pragma once
// A widget's extent as the program remembers it: its width or height, or,
// for a widget inside a splitter of that orientation, its share of the
// splitter (what dragging the splitter's handle changes).

#include <Qt>

class QWidget;

namespace tolvane::platform {

int Extent(QWidget* w, Qt::Orientation orientation);
// Before the splitter is first shown the share waits for it, since a
// splitter rescales what it is given until it is laid out.
void SetExtent(QWidget* w, Qt::Orientation orientation, int size);

}  // namespace tolvane::platform
