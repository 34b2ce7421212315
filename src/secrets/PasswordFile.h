#pragma once
// A password kept in a file for runs that have no keyring (a cron job): a
// file of the user's own, closed to everyone else, as the ssh and the
// PostgreSQL clients want theirs.

#include <stdexcept>
#include <string>

namespace tolvane::secrets {

// A password file that can't be used: the message says why and how to mend it.
class PasswordFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The password the file at `path` holds: its one line (a final line break,
// LF or CR LF, is not part of it). Throws PasswordFileError when it can't be
// read, is not a regular file, belongs to another user, can be read or
// written by its group or by others (mode 0600 or stricter is required), is
// empty, or holds more than one line.
std::string ReadPasswordFile(const std::string& path);

}  // namespace tolvane::secrets
