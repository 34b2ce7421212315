/*
 * Moves database and login details between the data module's two connections, saved jobs, the file
 * dialogs and the keyring. SetJobDatabases copies no password into a job; DatabaseLogins does
 * collect them, in the form OfferToKeepPasswords takes. JobPassword looks up the same key that
 * OfferToKeepPasswords stores under, built from database and user, so a missing user has to be an
 * empty string on both sides.
 */
#include "forms/JobWindows.h"

#include "data/DataModule.h"
#include "forms/OpenDialog.h"
#include "forms/TFormLineaOrdenes.h"
#include "jobs/JobCommandLine.h"
#include "platform/ErrorGuard.h"
#include "platform/ResourceSource.h"
#include "secrets/Keyring.h"
#include "secrets/PasswordFile.h"

#include <algorithm>

namespace tolvane::forms {
namespace {

// Message ids.
constexpr int kKeepPasswordsQuestion = 65199;
constexpr int kNotKeptMessage = 65200;  // %s: why
constexpr int kKeyringLabel = 65201;    // %s user, %s database

// The value of a connection's NAME= parameter; empty when it has none.
std::string Param(const data::Connection& connection, const std::string& name) {
    // The "=" belongs to the prefix, so a longer name that merely starts the same doesn't match.
    // "USER_NAME=ana" gives "ana"; case matters and the first match wins.
    const std::string prefix = name + "=";
    for (const std::string& param : connection.Params())
        if (param.starts_with(prefix)) return param.substr(prefix.size());
    return {};
}

// A user name of nothing but spaces counts as none; any other is returned as it stands, untrimmed.
std::optional<std::string> User(const data::Connection& connection) {
    const std::string user = Param(connection, "USER_NAME");
    if (QString::fromStdString(user).trimmed().isEmpty()) return std::nullopt;
    return user;
}

}  // namespace

void SetJobDatabases(jobs::Job& job, const data::TDataModuleMain& dm) {
    const data::Connection& origin = dm.IBDatabaseOrigen;
    const data::Connection& destination = dm.IBDatabaseDestino;
    job.origin = origin.DatabaseName();
    job.destination = destination.DatabaseName();
    job.originUser = User(origin);
    job.destinationUser = User(destination);
    job.originDialect = origin.SQLDialect();
    job.destinationDialect = destination.SQLDialect();
    job.originCharset = origin.CharacterSet();
    job.destinationCharset = destination.CharacterSet();
}

std::vector<DatabaseLogin> DatabaseLogins(const data::TDataModuleMain& dm) {
    std::vector<DatabaseLogin> logins;
    for (const data::Connection* c : {&dm.IBDatabaseOrigen, &dm.IBDatabaseDestino})
        logins.push_back({c->DatabaseName(), Param(*c, "USER_NAME"), Param(*c, "PASSWORD")});
    return logins;
}

QString ChooseJobToSave(TSaveDialog& save, TOpenDialog& open) {
    // The other dialog's path, when it has one, replaces this dialog's own. It is copied back only
    // after a choice, so cancelling leaves the open dialog as it was.
    if (!open.FileName().isEmpty()) save.SetFileName(open.FileName());
    if (!save.Execute()) return {};
    open.SetFileName(save.FileName());
    return save.FileName();
}

QString ChooseJobToOpen(TOpenDialog& open, TSaveDialog& save) {
    if (!save.FileName().isEmpty()) open.SetFileName(save.FileName());
    if (!open.Execute()) return {};
    save.SetFileName(open.FileName());
    return open.FileName();
}

std::optional<std::string> JobPassword(const std::string& database, const std::optional<std::string>& user,
                                       const std::optional<std::string>& passwordFile) {
    // The keyring comes first, so when it has the password the file is never read and an unusable
    // one raises no error.
    if (std::optional<std::string> kept =
            secrets::Keyring::Lookup(secrets::DatabasePasswordKey(database, user.value_or(std::string()))))
        return kept;
    if (passwordFile) return secrets::ReadPasswordFile(*passwordFile);
    return std::nullopt;
}

void OfferToKeepPasswords(const std::vector<DatabaseLogin>& logins) {
    // Points into logins, which the caller keeps alive for the whole call. Entries without a
    // password are left out, so an empty one is never stored.
    std::vector<const DatabaseLogin*> typed;
    for (const DatabaseLogin& login : logins)
        if (!login.password.empty()) typed.push_back(&login);
    // Tested before the question, so the user isn't asked when there is nothing to keep or no
    // session bus is named.
    if (typed.empty() || !secrets::Keyring::SessionBusNamed()) return;
    if (!platform::AskYesNo(platform::LoadStr(kKeepPasswordsQuestion))) return;
    // One try spans the whole loop: the first refusal ends it with a single message, a password
    // stored before it stays stored, and a later one isn't attempted. Other kinds of exception
    // pass to the caller.
    try {
        for (const DatabaseLogin* login : typed) {
            const QString label = platform::FmtLoadStr(
                kKeyringLabel, {QString::fromStdString(login->user), QString::fromStdString(login->database)});
            secrets::Keyring::Store(secrets::DatabasePasswordKey(login->database, login->user), login->password,
                                    label.toStdString());
        }
    } catch (const secrets::KeyringError& e) {
        platform::ShowInformation(platform::FmtLoadStr(kNotKeptMessage, {QString::fromStdString(e.what())}));
    }
}

void ShowJobCommandLine(QWidget* owner, const jobs::Job& job) {
    // The command line is worked out before the window is constructed, so a job that can't be
    // written as one throws without a window appearing. show() returns at once; the caller doesn't
    // wait for the window to close.
    auto* window = new TFormLineaOrdenes(owner, QString::fromStdString(jobs::CommandLine(job)));
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace tolvane::forms
