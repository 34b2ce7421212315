#pragma once
// The settings of a job, one entry each, shared by the job file and the
// command line so that the two can never drift apart: the key in the file,
// the option of tolvane-import, how a value is read and written. Used inside
// the jobs room only.

#include "jobs/Job.h"

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::jobs::keys {

enum class Shape {
    Value,  // one value: "origin DB", --origin DB
    Flag,   // yes or no in the file; an option without a value, and one that switches it off
    List,   // one item a line in the file; one option with the items separated by commas
    Map,    // one DEST=ORIG a line in the file; one option each
};

// Where a setting goes in a written file; each section has a heading.
enum class Section { Origin, Destination, Tables, Options };

struct Key {
    std::string_view name;    // in the file: "origin-dialect"
    std::string_view option;  // on the command line: "--origin-dialect"
    Shape shape;
    Section section;
    // Written to a file even with its default value, so the file shows it.
    bool alwaysWritten;
    // Flags: the option that switches it off ("--no-clear"); empty for none.
    std::string_view offOption;
    // Reads one value (a list: one item; a flag: "yes" or "no") into the
    // job; throws JobError naming the setting as `shown`.
    void (*read)(Job& job, const std::string& value, const std::string& shown);
    // The setting's values as written: none when unset, a flag's "yes" or "no".
    std::vector<std::string> (*write)(const Job& job);
    // Copies the setting from one job to another, replacing it (map lines:
    // each replaces the line of its destination field).
    void (*copy)(const Job& from, Job& to);
};

const std::vector<Key>& All();
// The setting of this file key, or of this option (its off option too).
const Key* ByName(std::string_view name);
const Key* ByOption(std::string_view option);

// "yes" or "no", else JobError.
bool ReadYesNo(const std::string& value, const std::string& shown);

// "A,B,C" as its names, the blanks around each trimmed; an empty name is
// refused.
std::vector<std::string> SplitNames(const std::string& value, const std::string& shown, std::string_view what);

}  // namespace tolvane::jobs::keys
