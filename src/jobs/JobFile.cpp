/*
 * Keeps a job as text, one setting a line, and gets it back. WriteJob and ReadJob only convert,
 * led by the key table; LoadJob and SaveJob add the disk around them. CheckJob runs before the
 * first line is written and after the last one is read, since settings may come in any order. The
 * writer refuses values that the reader would trim or reject, so they fail at saving and not at
 * the next opening.
 */
#include "jobs/JobFile.h"

#include "jobs/JobKeys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace tolvane::jobs {
namespace {

constexpr std::string_view kFormatWord = "tolvane-job";
// Larger than any job: a file this size is something else, and is not read.
constexpr std::streamoff kLargestJob = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsControl(char c) {
    // Where char is signed, the bytes of UTF-8 letters such as ñ (C3 B1) are negative and would
    // pass for control characters without the cast. The tab is let through because it counts as a
    // blank.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

const char* Heading(keys::Section section) {
    switch (section) {
        case keys::Section::Origin: return "# The origin database";
        case keys::Section::Destination: return "# The destination database";
        case keys::Section::Tables: return "# What is copied";
        case keys::Section::Options: break;
    }
    return "# How";
}

// The format the first line names: 0 when it names none.
int FormatOf(std::string_view line) {
    line = Trim(line);
    if (line.substr(0, kFormatWord.size()) != kFormatWord) return 0;
    std::string_view number = line.substr(kFormatWord.size());
    // A blank must part the word from the number: "tolvane-job1" names no format.
    if (number.empty() || !IsBlank(number.front())) return 0;
    number = Trim(number);
    // Six digits at most keep std::stoi within an int. A format written as 0 comes out as 0 too,
    // and so counts as none.
    if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return std::stoi(std::string(number));
}

}  // namespace

std::string WriteJob(const Job& job) {
    CheckJob(job);
    std::ostringstream out;
    out << kFormatWord << " " << kJobFormat << "\n"
        << "# A Tolvane job: tolvane-import --job FILE runs it. One setting a line; no password is kept here.\n";
    const Job defaults;
    // `section` starts at a value that may be the first key's own section; without this flag that
    // section would lose its heading.
    bool first = true;
    keys::Section section{};
    for (const keys::Key& key : keys::All()) {
        const std::vector<std::string> values = key.write(job);
        if (values.empty() || (!key.alwaysWritten && values == key.write(defaults))) continue;
        // A heading is written with the first setting that needs it, so a section with nothing to
        // show has none. This counts on the table keeping each section's keys together.
        if (first || key.section != section) out << "\n" << Heading(key.section) << "\n";
        first = false;
        section = key.section;
        for (const std::string& value : values) {
            for (const char c : value)
                if (IsControl(c))
                    throw JobError(std::string(key.name) + " '" + value +
                                   "' holds a control character, which a job file can't hold");
            // ReadJob trims values, so this one would come back changed.
            if (Trim(value).size() != value.size())
                throw JobError(std::string(key.name) + " '" + value +
                               "' begins or ends with a blank, which a job file can't hold");
            out << key.name << " " << value << "\n";
        }
    }
    return out.str();
}

Job ReadJob(std::string_view text, const std::string& fileName) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark some editors write
    Job job;
    std::map<std::string_view, int> givenOn;  // single settings: the line that gave each
    int number = 0;
    size_t at = 0;
    // The second condition lets an empty text in once, to be refused for its first line instead of
    // passing as a job without settings. A line end at the very end of the text starts no further
    // line.
    while (at < text.size() || number == 0) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        // Taken off before the check for control characters, which would refuse every line ending
        // in CR LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = fileName + ", line " + std::to_string(number) + ": ";
        if (number == 1) {
            const int format = FormatOf(line);
            if (format == 0)
                throw JobError(fileName + " is not a Tolvane job: its first line must be '" + std::string(kFormatWord) +
                               " " + std::to_string(kJobFormat) + "'");
            if (format > kJobFormat)
                throw JobError(fileName + " is a job of format " + std::to_string(format) +
                               ", saved by a newer Tolvane: this one reads format " + std::to_string(kJobFormat) +
                               " and older");
            continue;
        }
        for (const char c : line)
            if (IsControl(c)) throw JobError(where + "the line holds a control character");
        line = Trim(line);
        if (line.empty() || line.front() == '#') continue;
        // Only the first blank splits the line, so a path with blanks inside stays whole. In "map
        // NOMBRE=RAZON_SOCIAL" it is at 3; a key standing alone leaves an empty value, refused
        // below.
        size_t blank = 0;
        while (blank < line.size() && !IsBlank(line[blank])) ++blank;
        const std::string_view name = line.substr(0, blank);
        const std::string value(Trim(line.substr(blank)));
        const keys::Key* key = keys::ByName(name);
        if (!key) {
            const bool asOption = name.substr(0, 2) == "--" && keys::ByName(name.substr(2));
            throw JobError(where + "unknown key '" + std::string(name) + "'" +
                           (asOption ? " (keys are written without the leading --)" : ""));
        }
        if (value.empty()) throw JobError(where + std::string(name) + " needs a value");
        // Lists and maps are left out of this check, as they take one item a line and so repeat
        // their key.
        if (key->shape == keys::Shape::Value || key->shape == keys::Shape::Flag) {
            const auto [first, added] = givenOn.emplace(key->name, number);
            if (!added)
                throw JobError(where + std::string(name) + " is given twice (first on line " +
                               std::to_string(first->second) + ")");
        }
        // The key's reader knows nothing of the file, so its message gets the file and line put in
        // front here.
        try {
            key->read(job, value, std::string(name));
        } catch (const JobError& e) {
            throw JobError(where + e.what());
        }
    }
    CheckJob(job, JobNaming::File(fileName));
    return job;
}

Job LoadJob(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw JobError("can't read the job " + path + ": " + std::strerror(errno));
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Tested before the buffer is made, so the size of a wrong file never decides how much memory
    // is taken.
    if (size > kLargestJob) throw JobError(path + " is not a Tolvane job: it is far larger than any job");
    in.seekg(0);
    // tellg gives -1 on failure. Taken as 0 it keeps the buffer's size valid, and the failed
    // stream then throws after the read.
    std::string text(static_cast<size_t>(std::max<std::streamoff>(size, 0)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!in) throw JobError("can't read the job " + path + ": " + std::strerror(errno));
    return ReadJob(text, path);
}

void SaveJob(const Job& job, const std::string& path) {
    // Made before any file is created: a job that can't be written leaves the disk untouched.
    const std::string text = WriteJob(job);
    static std::atomic<unsigned> serial{0};
    // In the same directory as the target, since a rename replaces a file in one step only within
    // a file system. The process id and the serial keep saves running at once from sharing a name.
    const std::string beside = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    // Takes the error as an argument because unlink may overwrite errno.
    const auto failed = [&](int error) {
        unlink(beside.c_str());
        return JobError("can't write the job " + path + ": " + std::strerror(error));
    };
    // Created as any file of the user's (the job holds no secret).
    const int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // `failed` is not used here: with O_EXCL the open also fails when the name exists, and the
    // file removed would be another's.
    if (fd < 0) throw JobError("can't write the job " + path + ": " + std::strerror(errno));
    size_t written = 0;
    while (written < text.size()) {
        // write may take only part of the text, so the loop goes on from what was written.
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, hence EIO.
            const int error = n < 0 ? errno : EIO;
            close(fd);
            throw failed(error);
        }
        written += static_cast<size_t>(n);
    }
    // The data goes to disk before the rename, so a crash can't leave the job's name on an
    // unfinished file. The first error is the one kept, and the descriptor is closed either way.
    int error = fsync(fd) == 0 ? 0 : errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw failed(error);
    // Until this succeeds, an older job at `path` stays as it was.
    if (std::rename(beside.c_str(), path.c_str()) != 0) throw failed(errno);
}

}  // namespace tolvane::jobs
