#pragma once
// The resource source: the module from which the program reads its window
// descriptions and message texts.
//
// A module is a tree of Qt resources under a root of its own:
//   <root>/forms/<ClassName>.<ext>   one description per class that the
//                                    program creates ("TFormMain.ui",
//                                    "TDataModuleMain.dm")
//   <root>/StringTable.txt           the message texts, "id=text" lines in
//                                    UTF-8; "#" starts a comment line
// The built-in module (root ":/tolvane") is compiled into the executable and
// holds the Spanish texts. A language module is a binary resource file
// (rcc --binary) beside the executable, mapped under a root of its own so
// that it can't be shadowed by a built-in file of the same path.
//
// Everything here runs on the GUI thread (or before the application exists).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvane::platform {

// A failure to read a description; what() is the text shown to the user.
class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ids in the string tables of the failures that this layer reports (a
// description that can't be read or applied, a list index out of range).
namespace res {
inline constexpr int SResNotFound = 65280;          // "Resource %s not found"
inline constexpr int SAncestorNotFound = 65281;     // "Ancestor for '%s' not found"
inline constexpr int SUnknownProperty = 65282;      // "Property %s does not exist"
inline constexpr int SInvalidPropertyValue = 65283; // "Invalid property value"
inline constexpr int SClassNotFound = 65284;        // "Class %s not found"
inline constexpr int SListIndexError = 65285;       // "List index out of bounds (%d)"
inline constexpr int SComponentNotFound = 65286;    // "Component '%s' not found"
}  // namespace res

class ResourceModule {
public:
    // The built-in module. It lives as long as the process; never delete it.
    static ResourceModule* Executable();

    // Maps the language module file at path under a fresh root. Null when
    // the file is missing or is not a resource file; no message.
    static std::unique_ptr<ResourceModule> LoadFile(const QString& path);

    // A language module unmaps its file.
    ~ResourceModule();
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    bool IsExecutable() const { return filePath_.isEmpty(); }
    QString FilePath() const { return filePath_; }  // empty for the built-in module
    QString Root() const { return root_; }          // ":/tolvane", ":/tolvane-lang/1", ...

    // The description named className, the name compared without letter case
    // and without its extension; nothing when the module has none.
    std::optional<QByteArray> FindDescription(const QString& className) const;
    // The text of a string id; nothing when the module's table lacks it.
    std::optional<QString> FindString(int id) const;

private:
    ResourceModule(QString filePath, QString root);
    const QHash<int, QString>& Strings() const;

    QString filePath_;
    QString root_;
    mutable std::optional<QHash<int, QString>> strings_;  // read on first use
};

class ResourceSource {
public:
    // The module read from now; the built-in one until a language module is set.
    static ResourceModule* Current();
    // Makes module the source and returns it. A language module that it
    // replaces is released (unmapped); the built-in module never is. A null
    // module is the built-in one.
    static ResourceModule* Set(std::unique_ptr<ResourceModule> module);
    // Back to the built-in module, releasing a language module.
    static void Reset();
};

// The description named className in module (the built-in one when null).
// Throws ResourceError "Resource %s not found" when it has none.
QByteArray ReadDescription(const QString& className, const ResourceModule* module = nullptr);

// The text of a string id from the current source; empty when it lacks it.
QString LoadStr(int id);
// LoadStr(id) with each "%s" or "%d" replaced by the next argument.
QString FmtLoadStr(int id, const QStringList& args);
// pattern with each "%s" or "%d" replaced by the next argument, in order; a
// placeholder without an argument is left as it is, "%%" gives "%".
QString FormatText(const QString& pattern, const QStringList& args);

}  // namespace tolvane::platform
