#pragma once
// TERM, INT and HUP ask the window program to end: the windows close as a
// close request would have them close (their savers and the histories write
// what they keep), and the program ends. An import that is running is
// cancelled first and rolls back. The reaction runs on the signal watcher's
// thread and hands the closing to the application's own thread.

namespace tolvane::data {
class TDataModuleMain;
}

namespace tolvane::startup {

class EndRequest {
public:
    // Catches the signals from now on. Once per process.
    static void Install();
    // The data module whose running import a request cancels; nullptr when
    // it goes.
    static void SetDataModule(data::TDataModuleMain* dataModule);
    // The application object exists from now on (true) or no more (false).
    // Until its message loop runs, a request closes the box the start may be
    // waiting on (a message shown before the main window), so that the start
    // goes on and the closing follows once the loop runs.
    static void SetApplicationExists(bool exists);
    // The application's message loop can take the closing from now on (true)
    // or no more (false). A request that came before is acted on at once.
    static void SetApplicationRunning(bool running);
    // The first signal that asked the program to end, 0 while none.
    static int Signal();
};

}  // namespace tolvane::startup
