/*
 * Turns a job into arguments of tolvane-import and arguments back into a job. Both ways go through
 * the key table, whose entries read, write and copy one setting each, so only the shape of a key
 * matters here. Parsing asks TakesValue, then calls Take, which gathers settings in a job of
 * defaults and notes the keys given; Over copies just those onto a base.
 */
#include "jobs/JobCommandLine.h"

#include "jobs/JobKeys.h"

namespace tolvane::jobs {

std::optional<bool> JobOptions::TakesValue(std::string_view option) {
    const keys::Key* key = keys::ByOption(option);
    if (!key) return std::nullopt;
    return key->shape != keys::Shape::Flag;
}

void JobOptions::Take(std::string_view option, const std::string& value) {
    const keys::Key* key = keys::ByOption(option);
    if (!key) throw JobError("unknown option " + std::string(option));
    const std::string shown(option);
    switch (key->shape) {
        case keys::Shape::Flag:
            // The option that switches a flag off is a value too: --no-clear reads as "no" and
            // counts as given, so it can override a job's clear yes.
            key->read(job_, option == key->offOption ? "no" : "yes", shown);
            break;
        case keys::Shape::List: {
            const std::vector<std::string> names =
                keys::SplitNames(value, shown, key->name == "table" ? "T1,T2,..." : "F1,F2,...");
            // Reading adds to a list, so the old one is emptied first: --key A,B and then --key C
            // leaves C alone. The names were split before this, so a value that can't be split
            // leaves the old list standing.
            Job emptied;
            key->copy(emptied, job_);  // a list given again replaces the one before
            for (const std::string& name : names) key->read(job_, name, shown);
            break;
        }
        case keys::Shape::Value:
        case keys::Shape::Map:
            key->read(job_, value, shown);
            break;
    }
    // Reached only when the value was accepted.
    given_.insert(key->name);
}

Job JobOptions::Over(Job base) const {
    // job_ holds defaults for whatever was not given; copying those as well would reset the base.
    // With only --clear taken, a base of origin dialect 1 keeps its 1.
    for (const keys::Key& key : keys::All())
        if (given_.count(key.name)) key.copy(job_, base);
    return base;
}

std::vector<std::string> JobArguments(const Job& job) {
    const Job defaults;
    std::vector<std::string> args;
    for (const keys::Key& key : keys::All()) {
        const std::vector<std::string> values = key.write(job);
        // A default can be left out because JobFromArguments starts from the same defaults:
        // dialect 3 gives no option and comes back as 3.
        if (values.empty() || values == key.write(defaults)) continue;
        switch (key.shape) {
            case keys::Shape::Flag:
                args.push_back(std::string(values.front() == "yes" ? key.option : key.offOption));
                break;
            case keys::Shape::List: {
                std::string list;
                for (const std::string& value : values) {
                    if (value.find(',') != std::string::npos)
                        throw JobError(std::string(key.option) + " can't name '" + value +
                                       "': its items are separated by commas");
                    list += (list.empty() ? "" : ",") + value;
                }
                args.insert(args.end(), {std::string(key.option), list});
                break;
            }
            case keys::Shape::Value:
            case keys::Shape::Map:
                // One option for each value: two maps give --map A=B --map C=D.
                for (const std::string& value : values) args.insert(args.end(), {std::string(key.option), value});
                break;
        }
    }
    return args;
}

Job JobFromArguments(const std::vector<std::string>& arguments) {
    JobOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const std::optional<bool> takesValue = JobOptions::TakesValue(option);
        if (!takesValue) {
            if (option.rfind("--", 0) != 0) throw JobError("unexpected argument '" + option + "'");
            throw JobError("unknown option " + option);
        }
        if (!*takesValue) {
            options.Take(option);
            continue;
        }
        if (i + 1 >= arguments.size()) throw JobError(option + " needs a value");
        // The next argument is the value whatever it looks like, and the increment keeps the loop
        // from reading it as an option.
        options.Take(option, arguments[++i]);
    }
    Job job = options.Over(Job{});
    CheckJob(job);
    return job;
}

std::string ShellQuoted(std::string_view argument) {
    static constexpr std::string_view kPlain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.,/:=@%+";
    // An empty argument needs quotes, or the shell would drop it.
    if (!argument.empty() && argument.find_first_not_of(kPlain) == std::string_view::npos)
        return std::string(argument);
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one and
    // opens them again: it's becomes 'it'\''s'.
    for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string CommandLine(const Job& job, std::string_view program) {
    std::string line = ShellQuoted(program);
    for (const std::string& arg : JobArguments(job)) line += " " + ShellQuoted(arg);
    return line;
}

}  // namespace tolvane::jobs
