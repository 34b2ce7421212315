#include "Terminal.h"

#include "data/common/ShownText.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

// "0:07", "12:30", "1:02:03".
std::string Duration(double seconds) {
    const long long total = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

// The first `columns` characters of a UTF-8 text (a character a column).
std::string FitColumns(const std::string& text, size_t columns) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
        if (seen++ == columns) return text.substr(0, i);
    }
    return text;
}

size_t TerminalColumns() {
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

std::string ProgressLine(const std::string& table, int index, int count, long long done, long long total,
                         double pace, size_t width) {
    std::string line = (count > 0 ? "Copying " : "Importing ") + data::EscapeControls(table);
    if (count > 0) line += " (table " + std::to_string(index) + " of " + std::to_string(count) + ")";
    line += ": " + std::to_string(done) + " of " + std::to_string(total) + " rows";
    if (total > 0) line += " (" + std::to_string(std::min(done, total) * 100 / total) + "%)";
    if (pace > 0) {
        line += ", " + std::to_string(static_cast<long long>(pace + 0.5)) + " rows/s";
        if (total > done) line += ", " + Duration(static_cast<double>(total - done) / pace) + " left";
    }
    // The last column stays free: a line that fills it wraps on some terminals.
    return width > 1 ? FitColumns(line, width - 1) : line;
}

void TerminalProgress::TableBegins(const std::string& table, int index, int count) {
    table_ = table;
    index_ = index;
    count_ = count;
    // Once the rows are under way (the next table of a database copy); the
    // first draw waits for the count of the rows.
    if (began_) Draw(Clock::now());
}

void TerminalProgress::Rows(long long done, long long total) {
    done_ = done;
    total_ = total;
    const Clock::time_point now = Clock::now();
    // The pace is taken from the first row on: the count and the set-up
    // before it would make it look slow.
    if (!began_ && done > 0) {
        began_ = now;
        doneWhenBegun_ = done;
    }
    const int percent = total > 0 ? static_cast<int>(std::min(done, total) * 100 / total) : 0;
    if (percent != drawnPercent_ || now - drawnAt_ >= std::chrono::milliseconds(200)) Draw(now);
}

void TerminalProgress::Draw(Clock::time_point now) {
    const double seconds = began_ ? std::chrono::duration<double>(now - *began_).count() : 0;
    const double pace = seconds >= 0.2 ? static_cast<double>(done_ - doneWhenBegun_) / seconds : 0;
    const std::string line = ProgressLine(table_, index_, count_, done_, total_, pace, TerminalColumns());
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    drawnAt_ = now;
    drawnPercent_ = total_ > 0 ? static_cast<int>(std::min(done_, total_) * 100 / total_) : 0;
    drawn_ = true;
}

void TerminalProgress::Finish() {
    began_.reset();
    Clear();
}

void TerminalProgress::Clear() {
    drawnPercent_ = -1;  // drawn again at the next rows
    if (!drawn_) return;
    drawn_ = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace tolvane::tools
