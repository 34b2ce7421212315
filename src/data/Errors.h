#pragma once
// Failures of the data layer. Every failure carries the message a user sees,
// unchanged: the data layer's own texts (Messages.h) or the server's.

#include <ibase.h>

#include <stdexcept>
#include <string>

namespace tolvane::data {

// A failure the data layer itself detects: misuse, a value it can't take, a
// missing client library.
class DataError : public std::runtime_error {
public:
    explicit DataError(const std::string& message) : std::runtime_error(message) {}
};

// A failure reported by the client library or the server, with its codes and
// the server's own text (every line of the status vector, joined by "\n").
class ServerError : public DataError {
public:
    ServerError(const std::string& message, long sqlCode, long engineCode)
        : DataError(message), sqlCode_(sqlCode), engineCode_(engineCode) {}
    long SqlCode() const { return sqlCode_; }
    long EngineCode() const { return engineCode_; }  // first isc_ code, e.g. isc_unique_key_violation

private:
    long sqlCode_;
    long engineCode_;
};

// An import stopped because someone asked it to (TDataModuleMain::RequestImportCancel).
class ImportCancelled : public DataError {
public:
    ImportCancelled();
};

// Throws ServerError when the status vector holds an error.
void CheckStatus(const ISC_STATUS* status);

// The text of a status vector, as fb_interpret gives it.
std::string StatusText(const ISC_STATUS* status);

}  // namespace tolvane::data
