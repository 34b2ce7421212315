#pragma once
// What the main window and the database copy window share for saved jobs
// (jobs/Job.h): picking the job file, the passwords a job's databases need
// (never in the job: the keyring, a password file) and the offer to keep
// the typed ones in the keyring, and the job's command line shown.

#include "jobs/Job.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tolvane::data {
class TDataModuleMain;
}

namespace tolvane::forms {

class TOpenDialog;
class TSaveDialog;

// A database's login as a window has it: the name, the user (empty for the
// engine's default), the password typed.
struct DatabaseLogin {
    std::string database;
    std::string user;
    std::string password;
};

// The two databases the data module has open (or last tried), as a job's
// databases: name, user, dialect, character set. The rest of job is left.
void SetJobDatabases(jobs::Job& job, const data::TDataModuleMain& dm);
// Their logins, the passwords they were opened with included.
std::vector<DatabaseLogin> DatabaseLogins(const data::TDataModuleMain& dm);

// The job file to write, through save: the path, or empty when cancelled.
// Starts from the last job file saved or opened; both dialogs remember the
// path chosen (the window's form-state saver keeps it).
QString ChooseJobToSave(TSaveDialog& save, TOpenDialog& open);
// The job file to read, through open, as ChooseJobToSave.
QString ChooseJobToOpen(TOpenDialog& open, TSaveDialog& save);

// The password a job's database opens with: the one kept in the keyring
// under the database and the user, else the one of the job's password file;
// nothing when neither has one. Throws the password file's error when the
// job names one that can't be used.
std::optional<std::string> JobPassword(const std::string& database, const std::optional<std::string>& user,
                                       const std::optional<std::string>& passwordFile);

// After a job is saved: when some password is typed and a keyring is at
// hand, asks whether to keep them there (under their database and user,
// where tolvane-import looks) and keeps them. A keyring that refuses is
// said; the job stays saved.
void OfferToKeepPasswords(const std::vector<DatabaseLogin>& logins);

// "Línea de órdenes...": the command line of job, in a window modal to
// owner. Throws JobError when the job can't be written as one.
void ShowJobCommandLine(QWidget* owner, const jobs::Job& job);

}  // namespace tolvane::forms
