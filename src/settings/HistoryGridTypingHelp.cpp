#include "settings/HistoryGridTypingHelp.h"

#include "settings/HistoryDBComboBox.h"
#include "settings/HistoryList.h"

#include <QAbstractItemView>
#include <QLineEdit>

#include <memory>

namespace tolvane::settings {

namespace {

std::unique_ptr<TTypingHelp>& Holder() {
    static std::unique_ptr<TTypingHelp> holder;
    return holder;
}

}  // namespace

TTypingHelp::TTypingHelp() {
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, &TTypingHelp::Tick);
}

TTypingHelp& TTypingHelp::Instance() {
    std::unique_ptr<TTypingHelp>& holder = Holder();
    if (!holder) holder.reset(new TTypingHelp());
    return *holder;
}

void TTypingHelp::Release() { Holder().reset(); }

void TTypingHelp::Start(TDBHistoryComboBox* box, QAbstractItemView* grid, QLineEdit* editor,
                        const QModelIndex& cell) {
    box_ = box;
    grid_ = grid;
    editor_ = editor;
    cell_ = cell;
    ticks_ = 0;
    timer_.start();
}

void TTypingHelp::Stop() {
    timer_.stop();
    ticks_ = 0;
}

void TTypingHelp::Tick() {
    if (!box_ || !grid_ || !editor_ || !cell_.isValid() || !box_->History()) {
        Stop();
        return;
    }
    if (++ticks_ == 1) {
        // The same rule as the box: the one entry at the typed text's place,
        // if it starts with the typed text exactly, letter case included.
        const THistoryList& list = *box_->History();
        const QString typed = editor_->text();
        const qsizetype index = list.Find(typed);
        if (typed.isEmpty() || index >= list.Count() || !list.At(index).startsWith(typed, Qt::CaseSensitive)) {
            Stop();
            return;
        }
        typedLength_ = static_cast<int>(typed.size());
        // The view puts the new value into the open editor.
        if (!grid_->model()->setData(cell_, list.At(index), Qt::EditRole)) Stop();
        return;
    }
    const int length = static_cast<int>(editor_->text().size());
    if (typedLength_ <= length) editor_->setSelection(typedLength_, length - typedLength_);
    Stop();
}

}  // namespace tolvane::settings
