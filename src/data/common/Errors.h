#pragma once
// The common room: what serves every room of the data layer (its messages,
// its error types, the shutdown signals). It uses nothing else of the data layer.
//
// Failures of the data layer. Every failure carries the message a user sees,
// unchanged: the data layer's own texts (Messages.h) or the server's.

#include <stdexcept>
#include <string>
#include <vector>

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
        : DataError(message), sqlCode_(sqlCode), engineCodes_{engineCode} {}
    // engineCodes: every isc_ code of the status vector, in order (not empty).
    ServerError(const std::string& message, long sqlCode, std::vector<long> engineCodes)
        : DataError(message), sqlCode_(sqlCode), engineCodes_(std::move(engineCodes)) {}
    long SqlCode() const { return sqlCode_; }
    long EngineCode() const { return engineCodes_.front(); }  // first isc_ code, e.g. isc_unique_key_violation
    // The first code and those that follow it: a "Dynamic SQL Error"
    // (isc_dsql_error) names the real cause further on.
    const std::vector<long>& EngineCodes() const { return engineCodes_; }

private:
    long sqlCode_;
    std::vector<long> engineCodes_;
};

// An import stopped because someone asked it to (TDataModuleMain::RequestImportCancel).
class ImportCancelled : public DataError {
public:
    ImportCancelled();
};

}  // namespace tolvane::data
