#pragma once
// A job as the options of tolvane-import, and options as a job: the window
// shows the command line of the job it would save, and tolvane-import runs a
// job with options given beside it that override the file's.

#include "jobs/Job.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::jobs {

// The job settings of one command line ("--origin DB", "--clear",
// "--map DEST=ORIG", ...), taken one at a time in their order, then laid
// over a job.
class JobOptions {
public:
    // Whether `option` is a job setting, and whether a value follows it:
    // nothing for an option that is not one (--check, --job, ...). Besides
    // the job's own, a flag has an option that switches it off: --no-clear,
    // --keep-triggers.
    static std::optional<bool> TakesValue(std::string_view option);

    // Takes one option, with its value when TakesValue says it has one.
    // Throws JobError for a bad value, naming the option; a list option
    // (--tables, --key) given again replaces the list, map lines add up
    // (AddMap).
    void Take(std::string_view option, const std::string& value = {});

    // `base` with every option taken laid over it: each replaces the base's
    // setting, --all-tables and --tables each other too; a --map replaces
    // the base's map line of the same destination field, the others staying.
    Job Over(Job base) const;

    bool Empty() const { return given_.empty(); }

private:
    Job job_;
    std::set<std::string_view> given_;  // the keys taken
};

// The options that give `job` to tolvane-import, in a steady order, the
// settings at their defaults left out. Throws JobError for a list item that
// holds a comma, which no option can carry.
std::vector<std::string> JobArguments(const Job& job);

// The job these options describe (JobArguments' reverse), checked with
// CheckJob. Throws JobError for an option that is not a job setting, a
// missing value, a bad value, or a job that CheckJob refuses.
Job JobFromArguments(const std::vector<std::string>& arguments);

// "tolvane-import --origin ... --clear": JobArguments as one line to paste
// into a POSIX shell, every argument that needs it in single quotes.
std::string CommandLine(const Job& job, std::string_view program = "tolvane-import");

// An argument as a POSIX shell reads it back unchanged.
std::string ShellQuoted(std::string_view argument);

}  // namespace tolvane::jobs
