#pragma once
// The program's own handling of the signals that ask it to end (INT, TERM,
// HUP). The client library puts its own handlers for INT and TERM in place on
// its first attachment; they shut its engine down from a thread of their own
// while the program may be inside a call, and the program itself never hears
// of the signal. So the program catches these signals itself and takes them
// back whenever the library may have put its handlers in place.
//
// The handler only writes the signal's number to a pipe (all it may safely
// do); a watcher thread reads it and runs the program's reaction there, where
// it may lock, allocate and call the data module.

#include <functional>
#include <initializer_list>

namespace tolvane::data {

class ShutdownSignals {
public:
    // Catches each of signals from now on; onSignal(number) runs on the
    // watcher thread once per signal caught. Once per process; a second call
    // throws std::logic_error.
    static void Install(std::initializer_list<int> signals, std::function<void(int)> onSignal);

    // Puts the program's handler back on each of its signals that another
    // handler has taken. Cheap; does nothing before Install. Called after the
    // client library is loaded and after each attachment.
    static void Reclaim() noexcept;

    // The signals' conventional exit status: 128 + the number.
    static int ExitStatusFor(int signal) { return 128 + signal; }
};

}  // namespace tolvane::data
