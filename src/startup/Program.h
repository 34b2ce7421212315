#pragma once
// The program's run, from the language setting to the end of the message
// loop. main() is RunProgram; the steps are apart so that tests can run them.

class QIcon;

namespace tolvane::startup {

// The program's icon (a drawing, shown at any size), which every window
// carries. It draws nothing where Qt lacks its SVG plugins (libqt6svg6).
QIcon ProgramIcon();

// Steps 1 to 6, before the application object exists: reads the language
// setting into settings::CurrentLanguage and loads its language module,
// reloading the windows that exist when one is found (at start-up there are
// none).
void SetUpLanguage();

// Steps 8 to 10, on a running QApplication: creates the data module, then
// the main window, shows it and runs the message loop until it closes. Then
// the window goes, the data module goes, and the remembered-entry lists are
// written. A failure to create the data module or the window is shown in an
// error box and ends the run without a main window: the result is then 1,
// else the message loop's.
int RunApplication();

// The whole program: the handling of the signals that end it (EndRequest),
// SetUpLanguage, the application object (step 7) with Qt's own texts in the
// interface language, RunApplication, and the language module released last.
int RunProgram(int& argc, char** argv);

}  // namespace tolvane::startup
