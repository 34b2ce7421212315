#pragma once
// The terminal: passwords read without echo, and a progress line on
// standard error that updates in place.

#include "data/copy/ProgressSink.h"

#include <optional>
#include <string>

namespace tolvane::tools {

// Asks on the terminal without echoing what is typed; nothing when standard
// input is not a terminal.
std::optional<std::string> ReadHiddenLine(const std::string& prompt);

// Puts echo back on when ReadHiddenLine is waiting; from any thread.
void RestoreTerminal();

bool StandardErrorIsTerminal();

// "Importing: 1234 of 5000 rows" on one line of standard error, redrawn at
// most once per percent so the import doesn't wait on the terminal.
class TerminalProgress : public data::ProgressSink {
public:
    void SetMaximum(int maximum) override;
    void StepIt() override;
    void SetPosition(int position) override;
    // Clears the line.
    void Finish();

private:
    void Draw();
    int maximum_ = 0;
    int position_ = 0;
    int drawnPercent_ = -1;
    bool drawn_ = false;
};

}  // namespace tolvane::tools
