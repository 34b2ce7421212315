#pragma once
// A registry of keys and typed values, kept per root in a text hive file.
//
// Keys form a tree below one of the seven predefined roots. Key and value
// names compare without letter case and keep the case in which they were
// first created. Key paths use "\" between names; a leading or trailing "\"
// is ignored, so "software\zelkor\tolvane\" and "\Software\Zelkor\Tolvane"
// name the same key, and "" (or "\") is the root itself.
//
// Storage: one file per root in AppPaths::ConfigDir(), named after the root
// ("HKEY_CURRENT_USER.reg"), written in the Windows .reg export syntax as
// UTF-8. A write takes an exclusive lock on "<hive>.lock", re-reads the hive,
// applies its change, writes a temporary file and renames it over the hive,
// so several running copies never lose each other's values and a reader
// never sees half a file. Reads take no lock and always see the latest hive.
//
// A line the reader doesn't know (a deletion line, a value it can't read, a
// key outside the root) is passed over on its own, with the values under an
// unusable key line; a value of a type it doesn't know is kept as it is. Only
// a file that is no hive at all (no header line) reads as empty; it is never
// overwritten: the next write, or SetAsideIfDamaged, first renames it to
// "<hive>.corrupt-<timestamp>".

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvane::platform {

// A failure of the registry: a refused write, a malformed key name, or a
// value read as the wrong type. what() is the text shown to the user.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Other: a type this program doesn't use (multi-string, 64-bit number, ...),
// kept with its type number so that it is written back as it was read.
enum class RegType { Sz, ExpandSz, DWord, Binary, Other };

enum class RegRoot : quint32 {
    ClassesRoot = 0x80000000,
    CurrentUser = 0x80000001,
    LocalMachine,
    Users,
    PerformanceData,
    CurrentConfig,
    DynData
};

// The root's name as in a .reg file ("HKEY_CURRENT_USER"); empty for a value
// outside the seven roots.
QString RootName(RegRoot root);
// The root of a name such as "HKEY_CURRENT_USER"; nothing for another name.
std::optional<RegRoot> RootFromName(const QString& name);

// A typed value. Texts (Sz, ExpandSz) are held as UTF-8, DWord as 4 bytes
// little-endian, Binary as given.
struct RegValue {
    RegType type = RegType::Sz;
    QByteArray data;
    quint32 otherType = 0;  // the type number of an Other value


    static RegValue Text(const QString& text);
    static RegValue ExpandText(const QString& text);
    static RegValue DWord(quint32 number);
    static RegValue Binary(QByteArray bytes);
    static RegValue Other(quint32 typeNumber, QByteArray bytes);

    // The text of an Sz or ExpandSz value; throws RegistryError for any other type.
    QString AsText() const;
    // The number of a DWord value; throws RegistryError for any other type.
    quint32 AsDWord() const;

    bool operator==(const RegValue&) const = default;
};

class Registry {
public:
    // Works on the hive file of root, as found when the object is made.
    // Throws RegistryError for a value outside the seven roots.
    explicit Registry(RegRoot root = RegRoot::CurrentUser);

    RegRoot Root() const { return root_; }

    // Reads: never throw for a missing, unreadable or damaged hive, which
    // reads as empty; a malformed key path names no key.
    bool KeyExists(const QString& key) const;
    std::optional<RegValue> ReadValue(const QString& key, const QString& name) const;
    // Names in the case of their first creation; sub keys sorted without
    // letter case, values in the order they were first written.
    QStringList SubKeys(const QString& key) const;
    QStringList ValueNames(const QString& key) const;

    // Writes: throw RegistryError when the hive can't be locked, read or
    // replaced, or when a name is malformed (an empty name between two "\",
    // a line break in a name). A change that changes nothing writes nothing.
    void CreateKey(const QString& key);
    void WriteValue(const QString& key, const QString& name, const RegValue& value);  // creates the key
    void DeleteValue(const QString& key, const QString& name);  // a missing value is no error
    void DeleteKey(const QString& key);  // with everything below it; a missing key is no error

    // Forces the hive onto the disk (fsync). Throws RegistryError on failure.
    void Flush() const;

    static QString HiveFile(RegRoot root);

    // Renames a hive that is no hive at all out of the way now, rather than
    // at the next write. Throws RegistryError when it can't be renamed.
    void SetAsideIfDamaged();
    // The copies this process has kept aside since the last call, each named
    // once, so that the user can be told where the old settings went.
    static QStringList TakeSetAsideCopies();

private:
    struct Hive;
    Hive Load() const;
    // Runs change on the freshly read hive under the lock; writes it back
    // when change reports that it changed something.
    void Modify(const std::function<bool(Hive&)>& change);

    RegRoot root_;
    QString hivePath_;
};

}  // namespace tolvane::platform
