#include "Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>

namespace tolvane::tools {
namespace {

// The terminal's settings while echo is off, so that a signal that ends the
// program meanwhile can give the terminal back as it was.
std::mutex hiddenMutex;
std::optional<termios> savedWhileHidden;

}  // namespace

void RestoreTerminal() {
    const std::lock_guard<std::mutex> hold(hiddenMutex);
    if (savedWhileHidden) tcsetattr(STDIN_FILENO, TCSANOW, &*savedWhileHidden);
}

std::optional<std::string> ReadHiddenLine(const std::string& prompt) {
    if (!isatty(STDIN_FILENO)) return std::nullopt;
    // Echo goes off before the prompt shows, and nothing typed ahead is
    // thrown away.
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    {
        const std::lock_guard<std::mutex> hold(hiddenMutex);
        savedWhileHidden = saved;
        tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    }
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::string line;
    std::getline(std::cin, line);
    {
        const std::lock_guard<std::mutex> hold(hiddenMutex);
        savedWhileHidden.reset();
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    std::fputs("\n", stderr);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO); }

void TerminalProgress::SetMaximum(int maximum) {
    maximum_ = maximum;
    Draw();
}

void TerminalProgress::StepIt() {
    ++position_;
    if (maximum_ > 0 && position_ * 100LL / maximum_ != drawnPercent_) Draw();
}

void TerminalProgress::SetPosition(int position) {
    position_ = position;
    // The import resets the bar when it ends: clear the line for what follows.
    if (position == 0) Finish();
}

void TerminalProgress::Draw() {
    drawnPercent_ = maximum_ > 0 ? static_cast<int>(position_ * 100LL / maximum_) : 0;
    std::fprintf(stderr, "\rImporting: %d of %d rows (%d%%)", position_, maximum_, drawnPercent_);
    std::fflush(stderr);
    drawn_ = true;
}

void TerminalProgress::Finish() {
    if (!drawn_) return;
    drawn_ = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace tolvane::tools
