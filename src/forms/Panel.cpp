#include "forms/Panel.h"

#include <QEvent>
#include <QSplitter>

#include <algorithm>
#include <utility>

namespace tolvane::forms {

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}

QSplitter* TPanel::SplitterAlong(Qt::Orientation orientation) const {
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    return splitter && splitter->orientation() == orientation ? splitter : nullptr;
}

int TPanel::Width() const {
    if (pendingExtent_ && SplitterAlong(Qt::Horizontal)) return *pendingExtent_;
    return width();
}

int TPanel::Height() const {
    if (pendingExtent_ && SplitterAlong(Qt::Vertical)) return *pendingExtent_;
    return height();
}

void TPanel::SetExtent(Qt::Orientation orientation, int extent) {
    QSplitter* splitter = SplitterAlong(orientation);
    if (!splitter) {
        if (orientation == Qt::Horizontal)
            resize(extent, height());
        else
            resize(width(), extent);
        return;
    }
    if (splitter->isVisible()) {
        ApplyToSplitter(splitter, extent);
        return;
    }
    // Until it is shown the splitter has no size to share out.
    if (!pendingExtent_) splitter->installEventFilter(this);
    pendingExtent_ = extent;
}

void TPanel::ApplyToSplitter(QSplitter* splitter, int extent) {
    QList<int> sizes = splitter->sizes();
    const int index = splitter->indexOf(this);
    if (index < 0 || sizes.size() < 2) return;
    const int neighbour = index + 1 < sizes.size() ? index + 1 : index - 1;
    const int room = sizes[index] + sizes[neighbour];
    const int wanted = std::clamp(extent, 0, room);
    sizes[index] = wanted;
    sizes[neighbour] = room - wanted;
    splitter->setSizes(sizes);
}

bool TPanel::eventFilter(QObject* watched, QEvent* event) {
    // A splitter's show event comes after it has been laid out.
    if (event->type() == QEvent::Show && pendingExtent_) {
        auto* splitter = qobject_cast<QSplitter*>(watched);
        splitter->removeEventFilter(this);
        const int extent = *std::exchange(pendingExtent_, std::nullopt);
        if (splitter->indexOf(this) >= 0) ApplyToSplitter(splitter, extent);
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace tolvane::forms
