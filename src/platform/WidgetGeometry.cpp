#include "platform/WidgetGeometry.h"

#include <QEvent>
#include <QPointer>
#include <QSplitter>

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

namespace tolvane::platform {
namespace {

QSplitter* SplitterAlong(QWidget* w, Qt::Orientation orientation) {
    auto* splitter = qobject_cast<QSplitter*>(w->parentWidget());
    return splitter && splitter->orientation() == orientation ? splitter : nullptr;
}

// The shares that widgets of one splitter are to get. A splitter only keeps
// exact sizes once it is laid out: before it is shown, QSplitter scales what
// it is given to its provisional size and again when it is shown. So a share
// set before then waits for the splitter's first show. Each share changed
// takes the difference from the next widget (from the previous one for the
// last), as dragging the handle between them would.
class SplitterShares final : public QObject {
public:
    static SplitterShares& Of(QSplitter* splitter) {
        for (QObject* child : splitter->children())
            if (auto* shares = dynamic_cast<SplitterShares*>(child)) return *shares;
        return *new SplitterShares(splitter);
    }
    static const SplitterShares* Find(const QSplitter* splitter) {
        for (QObject* child : splitter->children())
            if (auto* shares = dynamic_cast<SplitterShares*>(child)) return shares;
        return nullptr;
    }

    void Set(QWidget* w, int size) {
        size = std::max(0, size);
        if (LaidOut()) {
            Apply(w, size);
            return;
        }
        pending_.removeIf([w](const auto& p) { return p.first == w || !p.first; });
        pending_.append({w, size});
    }

    std::optional<int> Pending(const QWidget* w) const {
        for (const auto& p : pending_)
            if (p.first == w) return p.second;
        return std::nullopt;
    }

    static bool LaidOut(const QSplitter* splitter) {
        const QList<int> sizes = splitter->sizes();
        return splitter->isVisible() && std::accumulate(sizes.begin(), sizes.end(), 0) > 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Applied once the splitter has handled its own show and resize.
        if (!pending_.isEmpty() && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            QMetaObject::invokeMethod(this, [this] { ApplyPending(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    explicit SplitterShares(QSplitter* splitter) : QObject(splitter), splitter_(splitter) {
        splitter->installEventFilter(this);
    }

    bool LaidOut() const { return LaidOut(splitter_); }

    void ApplyPending() {
        if (!LaidOut()) return;
        const auto pending = std::exchange(pending_, {});
        for (const auto& [w, size] : pending)
            if (w) Apply(w, size);
    }

    void Apply(QWidget* w, int size) {
        QList<int> sizes = splitter_->sizes();
        const int i = splitter_->indexOf(w);
        if (i < 0 || i >= sizes.size()) return;
        const int delta = size - sizes[i];
        sizes[i] = size;
        const int j = i + 1 < sizes.size() ? i + 1 : i - 1;
        if (j >= 0) sizes[j] = std::max(0, sizes[j] - delta);
        splitter_->setSizes(sizes);
    }

    QSplitter* splitter_;
    QList<QPair<QPointer<QWidget>, int>> pending_;
};

}  // namespace

int Extent(QWidget* w, Qt::Orientation orientation) {
    if (QSplitter* splitter = SplitterAlong(w, orientation)) {
        if (const SplitterShares* shares = SplitterShares::Find(splitter))
            if (auto pending = shares->Pending(w)) return *pending;
        const int i = splitter->indexOf(w);
        const QList<int> sizes = splitter->sizes();
        if (SplitterShares::LaidOut(splitter) && i >= 0 && i < sizes.size()) return sizes[i];
    }
    return orientation == Qt::Horizontal ? w->width() : w->height();
}

void SetExtent(QWidget* w, Qt::Orientation orientation, int size) {
    if (QSplitter* splitter = SplitterAlong(w, orientation)) {
        SplitterShares::Of(splitter).Set(w, size);
        return;
    }
    if (orientation == Qt::Horizontal)
        w->resize(size, w->height());
    else
        w->resize(w->width(), size);
}

}  // namespace tolvane::platform
