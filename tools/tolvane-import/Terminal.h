#pragma once
// The terminal: passwords read without echo, and a progress line on
// standard error that updates in place.

#include <chrono>
#include <optional>
#include <string>

namespace tolvane::tools {

// Asks on the terminal without echoing what is typed; nothing when standard
// input is not a terminal.
std::optional<std::string> ReadHiddenLine(const std::string& prompt);

// Puts echo back on when ReadHiddenLine is waiting; from any thread.
void RestoreTerminal();

bool StandardErrorIsTerminal();

// What a long run shows while it goes; this one shows nothing.
class RunProgress {
public:
    virtual ~RunProgress() = default;
    // The copy of `table` begins: for a database copy the `index`th
    // (1-based) of `count` tables; count is 0 for a table import.
    virtual void TableBegins(const std::string& table, int index, int count) {}
    // Rows done of the run's rows (refused ones included).
    virtual void Rows(long long done, long long total) {}
    // The run is over, or fails: whatever was shown goes.
    virtual void Finish() {}
    // A line of its own is written next: the progress line goes, and comes
    // back with the next rows.
    virtual void Clear() {}
};

// The progress line of a run at `done` of `total` rows, going at `pace`
// rows a second: "Importing CLIENTES: 1200 of 6000 rows (20%), 2400 rows/s,
// 0:02 left", for a database copy "Copying SALES (table 9 of 10): ..." with
// the rows of the whole run; pace and time left only for a pace above 0.
// Control characters of the name are escaped; a line wider than `width`
// columns (0: no limit) is cut to fit, never inside a character.
std::string ProgressLine(const std::string& table, int index, int count, long long done, long long total,
                         double pace, size_t width);

// The progress line on standard error, a terminal: drawn over itself with a
// carriage return at each percent and at most a fifth of a second apart, so
// the run never waits on the terminal; the pace measured from the first row
// on, shown once a fifth of a second has gone; cleared by Finish.
class TerminalProgress : public RunProgress {
public:
    void TableBegins(const std::string& table, int index, int count) override;
    void Rows(long long done, long long total) override;
    void Finish() override;
    void Clear() override;

private:
    using Clock = std::chrono::steady_clock;
    void Draw(Clock::time_point now);

    std::string table_;
    int index_ = 0, count_ = 0;
    long long done_ = 0, total_ = 0;
    std::optional<Clock::time_point> began_;  // at the first row
    long long doneWhenBegun_ = 0;
    Clock::time_point drawnAt_{};
    int drawnPercent_ = -1;
    bool drawn_ = false;
};

}  // namespace tolvane::tools
