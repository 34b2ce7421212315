#pragma once
// Finally: runs an action when the scope that holds it ends, however it ends
// (a clean-up that must happen also when a failure goes on to the caller).
// The action must not throw.
//
//     Finally restore([&] { list->setUpdatesEnabled(true); });

#include <utility>

namespace tolvane::platform {

template <typename F>
class Finally {
public:
    explicit Finally(F action) : action_(std::move(action)) {}
    ~Finally() { action_(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    F action_;
};

}  // namespace tolvane::platform
