#pragma once
// Where a run's passwords come from; never the command line, never the job.

#include "ImportCommand.h"

namespace tolvane::tools {

// Each side's password, looked up in this order:
//  1. its environment variable, TOLVANE_ORIGIN_PASSWORD or
//     TOLVANE_DESTINATION_PASSWORD (dropped from the environment once read,
//     so nothing started later inherits it);
//  2. the desktop's keyring, under the database's name and the user (when a
//     user is given; without a session bus nothing is tried);
//  3. the side's password file (--origin-password-file, or the job's);
//  4. asked on the terminal when a user is given and standard input is one.
// None of them: no password. Throws secrets::PasswordFileError for a
// password file that can't be used, before anything is read.
Passwords FindPasswords(const jobs::Job& job);

}  // namespace tolvane::tools
