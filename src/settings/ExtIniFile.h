#pragma once
// The settings store of the form-state saver: named values grouped in
// sections, kept either under a registry key (registry mode) or in an ini
// file (file mode), with the same operations in both modes.
//
// Registry mode: the store's name is a key path under RootKey; a section is
// a sub key of it, an ident a value name in that sub key. Texts are REG_SZ,
// integers decimal REG_SZ (RawIntegers: REG_DWORD), floats float text
// (RawFloats: an 8-byte REG_BINARY double), protected texts a REG_BINARY
// DataProtection blob.
// File mode: the name is the ini file's path; every value is text, and texts
// read from the file are cut to 2047 characters.
//
// The backend (registry key or ini file) is opened at the first read or write
// and released by the destructor. Each call reads the hive or file afresh and
// each write reaches it at once.
//
// Failures, all std::runtime_error; the store stays usable after any of them:
// - platform::RegistryError "Invalid data type for '<ident>'" when a
//   registry value has a type the read can't take, and "Failed to set data
//   for '<ident>'" when a registry write is refused;
// - IniFileError "Unable to write to <file name>" when an ini write is
//   refused (also for a text the ini format can't hold: one with a line break);
// - ConvertError when a stored float text is not a number;
// - platform::DataProtectionError from WriteProtectedString when the user's
//   protection key can be neither read nor made.
// Missing sections, sub keys and values read as the given default.
//
// Used on the user-interface thread only; one store per saver run.

#include "platform/Registry.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace tolvane::settings {

class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TExtIniFile {
public:
    // Keeps name; file mode, HKEY_CURRENT_USER, all flags false, no backend.
    explicit TExtIniFile(QString name);
    ~TExtIniFile();  // releases the backend; never throws
    TExtIniFile(const TExtIniFile&) = delete;
    TExtIniFile& operator=(const TExtIniFile&) = delete;

    const QString& FileName() const { return name_; }

    bool UseRegistry() const { return useRegistry_; }
    // A change releases the open backend; the next call opens one of the new kind.
    void SetUseRegistry(bool value);

    platform::RegRoot RootKey() const { return rootKey_; }
    // With an open registry backend, the key is opened again under root
    // (created if missing). Throws RegistryError for a value outside the seven roots.
    void SetRootKey(platform::RegRoot root);

    // False: releasing the registry backend forces the hive onto the disk;
    // true: that is left to the system.
    bool LazyWrite() const { return lazyWrite_; }
    void SetLazyWrite(bool value);

    bool RawIntegers() const { return rawIntegers_; }
    void SetRawIntegers(bool value) { rawIntegers_ = value; }
    bool RawFloats() const { return rawFloats_; }
    void SetRawFloats(bool value) { rawFloats_ = value; }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue);
    void WriteString(const QString& section, const QString& ident, const QString& value);
    qint32 ReadInteger(const QString& section, const QString& ident, qint32 defaultValue);
    void WriteInteger(const QString& section, const QString& ident, qint32 value);
    double ReadFloat(const QString& section, const QString& ident, double defaultValue);
    void WriteFloat(const QString& section, const QString& ident, double value);
    // A secret, never stored in the clear. A plain text stored under ident is
    // read unchanged (it is protected at the next write); a protected value
    // that doesn't open with this user's key reads as defaultValue.
    QString ReadProtectedString(const QString& section, const QString& ident, const QString& defaultValue);
    void WriteProtectedString(const QString& section, const QString& ident, const QString& value);

    // The float text form: 15 significant digits, the user's decimal separator.
    static QString FloatToText(double value);
    // Reads the float text form back. Throws ConvertError.
    static double TextToFloat(const QString& text);

    class Backend;

private:
    Backend& Open();
    void Release() noexcept;

    QString name_;
    bool useRegistry_ = false;
    platform::RegRoot rootKey_ = platform::RegRoot::CurrentUser;
    bool lazyWrite_ = false;
    bool rawIntegers_ = false;
    bool rawFloats_ = false;
    std::unique_ptr<Backend> backend_;
};

}  // namespace tolvane::settings
