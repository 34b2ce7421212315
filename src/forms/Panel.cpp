#include "forms/Panel.h"

#include "platform/WidgetGeometry.h"

namespace tolvane::forms {

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}

// Inside a splitter, a panel's extent is its share of the splitter.
int TPanel::Width() const { return platform::Extent(const_cast<TPanel*>(this), Qt::Horizontal); }
int TPanel::Height() const { return platform::Extent(const_cast<TPanel*>(this), Qt::Vertical); }
void TPanel::SetWidth(int width) { platform::SetExtent(this, Qt::Horizontal, width); }
void TPanel::SetHeight(int height) { platform::SetExtent(this, Qt::Vertical, height); }

}  // namespace tolvane::forms
