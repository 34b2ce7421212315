/*
 * Keeps one registry root as a tree of keys and values in a .reg text file, and reads that file
 * again for each query or change. Queries go through Load, which parses the text into a HiveKey
 * tree without a lock. Changes go through Modify, which takes the lock file, reads the current
 * tree, runs a callback on it and, if the callback reports a change, replaces the whole file in
 * one step. A file that isn't a hive at all is renamed out of the way before a new one is written,
 * and its new path is held in a process-wide list until the caller collects it.
 */
#include "platform/Registry.h"

#include "platform/AppPaths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tolvane::platform {

namespace {

const char* const kHeader = "Windows Registry Editor Version 5.00";
const char* const kOlderHeader = "REGEDIT4";

constexpr std::pair<RegRoot, const char*> kRootNames[] = {
    {RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT"},   {RegRoot::CurrentUser, "HKEY_CURRENT_USER"},
    {RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE"}, {RegRoot::Users, "HKEY_USERS"},
    {RegRoot::PerformanceData, "HKEY_PERFORMANCE_DATA"}, {RegRoot::CurrentConfig, "HKEY_CURRENT_CONFIG"},
    {RegRoot::DynData, "HKEY_DYN_DATA"},
};

// Lookups compare names in this form, so "Software" and "SOFTWARE" are the same key, while the
// spelling first used is what gets stored and listed.
QString Fold(const QString& name) { return name.toCaseFolded(); }

// The hive is read line by line, so a break inside a key or value name would cut its line in two.
bool HasLineBreak(const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); }

// Reads errno, so it has to run before another system call can change it.
QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The names of a key path, or nothing when the path is malformed.
std::optional<QStringList> SplitKeyPath(const QString& path) {
    // One leading and one trailing backslash are dropped: "\Software\App\" gives Software, App.
    // Both "" and "\" give an empty list, which stands for the root key, whereas "a\\b" has an
    // empty name in the middle and is malformed.
    QString p = path;
    if (p.startsWith(u'\\')) p.remove(0, 1);
    if (p.endsWith(u'\\')) p.chop(1);
    if (p.isEmpty()) return QStringList{};
    QStringList names = p.split(u'\\');
    for (const QString& n : names)
        if (n.isEmpty() || HasLineBreak(n)) return std::nullopt;
    return names;
}

// For operations that change the tree: a malformed path is an error there, while the queries treat
// it as a key that doesn't exist.
QStringList SplitKeyPathOrThrow(const QString& path) {
    auto names = SplitKeyPath(path);
    if (!names) throw RegistryError(QString("Invalid registry key name '%1'").arg(path).toStdString());
    return *names;
}

// One key of the tree: its values in the order of first writing, its sub keys
// by case-folded name.
struct HiveKey {
    QString name;
    // Kept as a list rather than a map so that the order of first writing survives a round trip
    // through the file. The default value has the empty name.
    std::vector<std::pair<QString, RegValue>> values;
    std::map<QString, std::unique_ptr<HiveKey>> children;

    HiveKey* Child(const QString& childName) const {
        auto it = children.find(Fold(childName));
        return it == children.end() ? nullptr : it->second.get();
    }
    HiveKey& ChildOrCreate(const QString& childName) {
        // An existing key keeps the spelling it was created with; childName is used for a new one.
        auto& slot = children[Fold(childName)];
        if (!slot) {
            slot = std::make_unique<HiveKey>();
            slot->name = childName;
        }
        return *slot;
    }
    // A linear search that folds both sides. The iterator points into values, so adding or erasing
    // a value can invalidate it.
    auto FindValue(const QString& valueName) {
        const QString folded = Fold(valueName);
        return std::find_if(values.begin(), values.end(),
                            [&](const auto& v) { return Fold(v.first) == folded; });
    }
    // Hands out an iterator that could write although the key is const, so callers holding a const
    // key must only read through it.
    auto FindValue(const QString& valueName) const { return const_cast<HiveKey*>(this)->FindValue(valueName); }
};

HiveKey* FindKey(HiveKey& root, const QStringList& names) {
    HiveKey* key = &root;
    for (const QString& n : names) {
        key = key->Child(n);
        if (!key) return nullptr;
    }
    return key;
}

// Walks down from the root, adding what is missing. With an empty list it returns the root itself.
// The flag is set when at least one key was added and is not cleared otherwise, so the caller
// starts it at false.
HiveKey& CreateKeyPath(HiveKey& root, const QStringList& names, bool* created = nullptr) {
    HiveKey* key = &root;
    for (const QString& n : names) {
        // Has to be asked before ChildOrCreate, after which the key would exist in any case.
        if (created && !key->Child(n)) *created = true;
        key = &key->ChildOrCreate(n);
    }
    return *key;
}

// ---- .reg text form -------------------------------------------------------

QByteArray Utf16Bytes(const QString& text) {  // UTF-16LE with its terminating NUL
    QByteArray out;
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append(2, '\0');
    return out;
}

// The reverse of Utf16Bytes. An odd byte at the end is ignored, and one terminating NUL is removed
// if present, so data stored without a terminator reads the same.
QString FromUtf16Bytes(const QByteArray& bytes) {
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    if (text.endsWith(QChar(u'\0'))) text.chop(1);
    return text;
}

QString Quoted(const QString& s) {
    QString out = "\"";
    for (QChar c : s) {
        // A backslash and a quote each get a backslash in front, which QuotedAt takes off again:
        // C:\dir is written as "C:\\dir".
        if (c == u'\\' || c == u'"') out += u'\\';
        out += c;
    }
    return out + u'"';
}

// Control characters such as a line feed can't stand in a quoted string, which must fit on one
// line. A tab can, so it doesn't force the hex form.
bool NeedsHexText(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
}

// "hex:01,02,..." wrapped as regedit does, with ",\" and an indent of two.
QString HexData(const QString& prefix, const QByteArray& bytes, qsizetype column) {
    QString out = prefix;
    column += prefix.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        QString token = QString::asprintf("%02x", quint8(bytes[i]));
        const bool last = i + 1 == bytes.size();
        if (!last) token += u',';
        // The last byte is not moved to a line of its own, even if it goes slightly past the
        // limit.
        if (column + token.size() > 78 && !last) {
            out += "\\\n  ";
            column = 2;
        }
        out += token;
        column += token.size();
    }
    return out;
}

QString ValueLine(const QString& name, const RegValue& v) {
    // The default value is written as a bare @, which can't be confused with a value named "@",
    // since that one is quoted.
    const QString lhs = (name.isEmpty() ? QString("@") : Quoted(name)) + u'=';
    switch (v.type) {
    case RegType::Sz: {
        const QString text = QString::fromUtf8(v.data);
        // Falls back to UTF-16 bytes, the form the parser turns into the same text again through
        // hex(1).
        if (NeedsHexText(text)) return lhs + HexData("hex(1):", Utf16Bytes(text), lhs.size());
        return lhs + Quoted(text);
    }
    case RegType::ExpandSz:
        return lhs + HexData("hex(2):", Utf16Bytes(QString::fromUtf8(v.data)), lhs.size());
    case RegType::DWord:
        return lhs + QString::asprintf("dword:%08x", v.AsDWord());
    case RegType::Binary:
        return lhs + HexData("hex:", v.data, lhs.size());
    case RegType::Other:
        // The type number is written in hexadecimal, as HexValue reads it: type 11 gives
        // "hex(b):".
        return lhs + HexData(QString("hex(%1):").arg(v.otherType, 0, 16), v.data, lhs.size());
    }
    return lhs;
}

void WriteKey(QString& out, const HiveKey& key, const QString& path, bool isRoot) {
    // The root exists in any hive, so its section is needed only to carry values. Other keys are
    // written even when they have none, or an empty key would vanish on the next load.
    if (!isRoot || !key.values.empty()) {
        out += u'[' + path + "]\n";
        for (const auto& [name, value] : key.values) out += ValueLine(name, value) + u'\n';
        out += u'\n';
    }
    // A parent's section comes before those of its children, and siblings follow in order of their
    // folded names. The path is built from the stored spelling, not the folded one.
    for (const auto& [folded, child] : key.children) WriteKey(out, *child, path + u'\\' + child->name, false);
}

QByteArray Serialise(const HiveKey& root, RegRoot rootId) {
    QString out = QString(kHeader) + "\n\n";
    WriteKey(out, root, RootName(rootId), true);
    return out.toUtf8();
}

struct ParseError {
    QString message;
};

// The lines of a hive's text. A line that is not valid UTF-8 is marked, so
// that it can be passed over without spoiling the lines around it.
struct HiveLines {
    QStringList text;
    std::vector<bool> undecodable;
};

HiveLines SplitHiveText(const QString& text) {
    HiveLines lines;
    lines.text = text.split(u'\n');
    lines.undecodable.assign(size_t(lines.text.size()), false);
    return lines;
}

// The bytes are split before decoding, which is possible because a line feed byte can't occur
// inside a multi-byte UTF-8 character. A fresh decoder for each line keeps an error from carrying
// over, and the stateless flag makes a character cut off at the end of the line count as an error.
HiveLines SplitUtf8Hive(const QByteArray& bytes) {
    HiveLines lines;
    for (const QByteArray& raw : bytes.split('\n')) {
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        lines.text << decode(raw);
        lines.undecodable.push_back(decode.hasError());
    }
    return lines;
}

// Reads the .reg text of one root's hive. Throws ParseError when the text is
// no hive at all; a line it can't use is passed over on its own, and the
// values below a key line it can't use go with that line.
class HiveParser {
public:
    HiveParser(HiveLines lines, RegRoot root)
        : lines_(std::move(lines.text)), undecodable_(std::move(lines.undecodable)), rootName_(RootName(root)) {
        for (QString& l : lines_)
            if (l.endsWith(u'\r')) l.chop(1);
    }

    HiveKey Parse() {
        HiveKey root;
        HiveKey* current = nullptr;
        bool headerSeen = false;
        // The position is a member because HexValue moves it on over continuation lines, which
        // this loop must then not see again.
        for (index_ = 0; index_ < lines_.size(); ++index_) {
            const QString line = lines_[index_].trimmed();
            if (line.isEmpty() || line.startsWith(u';')) continue;
            if (!headerSeen) {
                // The first line that is neither blank nor a comment must be a header. This
                // failure lies outside the try block below, so it leaves Parse and makes the whole
                // file count as damaged.
                if (undecodable_[size_t(index_)] || (line != kHeader && line != kOlderHeader))
                    Fail("not a registry file");
                headerSeen = true;
                continue;
            }
            try {
                if (undecodable_[size_t(index_)]) {
                    // The name of this key is unknown, so the values below it must not land in the
                    // key before it.
                    if (line.startsWith(u'[')) current = nullptr;
                    Fail("invalid UTF-8");
                }
                if (line.startsWith(u'[')) {
                    current = nullptr;  // stays so when the key line can't be used
                    current = &KeyLine(root, line);
                } else {
                    if (!current) Fail("a value outside any usable key");
                    ValueLineInto(*current, line);
                }
            } catch (const ParseError&) {
                // Passed over: what the rest of the hive holds is still read.
            }
        }
        return root;
    }

private:
    [[noreturn]] void Fail(const QString& why) const {
        throw ParseError{QString("line %1: %2").arg(index_ + 1).arg(why)};
    }

    HiveKey& KeyLine(HiveKey& root, const QString& line) {
        if (!line.endsWith(u']')) Fail("unterminated key name");
        const QString path = line.mid(1, line.size() - 2);
        // Splitting gives at least one item even for "[]", so first() is valid, and that line
        // fails the root check. The root's name alone leaves an empty list and selects the root
        // key.
        QStringList names = path.split(u'\\');
        if (names.first().compare(rootName_, Qt::CaseInsensitive) != 0) Fail("a key outside " + rootName_);
        names.removeFirst();
        // Checked before the path is created, so that a bad line doesn't leave part of its keys
        // behind.
        for (const QString& n : names)
            if (n.isEmpty()) Fail("an empty key name");
        return CreateKeyPath(root, names);
    }

    // Reads a quoted string starting at text[pos] == '"'; pos ends after it.
    QString QuotedAt(const QString& text, qsizetype& pos) {
        QString out;
        for (++pos; pos < text.size(); ++pos) {
            QChar c = text[pos];
            if (c == u'"') {
                ++pos;
                return out;
            }
            // Takes the character after a backslash as it is, whatever it may be. This is what
            // lets an escaped quote pass without ending the string.
            if (c == u'\\' && pos + 1 < text.size()) c = text[++pos];
            out += c;
        }
        Fail("unterminated string");
    }

    void ValueLineInto(HiveKey& key, const QString& line) {
        qsizetype pos = 0;
        QString name;
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (line.startsWith(u'"')) {
            name = QuotedAt(line, pos);
        } else {
            Fail("neither a key nor a value");
        }
        while (pos < line.size() && line[pos].isSpace()) ++pos;
        if (pos >= line.size() || line[pos] != u'=') Fail("'=' expected");
        // The name was read with its quotes and escapes resolved, so an "=" inside it has already
        // been passed and this one is the separator.
        const QString data = line.mid(pos + 1).trimmed();
        RegValue value = Data(data);
        // When a name occurs twice in a key, the later data wins but the entry keeps its first
        // position and spelling.
        auto it = key.FindValue(name);
        if (it != key.values.end())
            it->second = std::move(value);
        else
            key.values.emplace_back(name, std::move(value));
    }

    RegValue Data(const QString& data) {
        if (data.startsWith(u'"')) {
            qsizetype pos = 0;
            QString text = QuotedAt(data, pos);
            if (!data.mid(pos).trimmed().isEmpty()) Fail("text after a string");
            return RegValue::Text(text);
        }
        if (data.startsWith("dword:", Qt::CaseInsensitive)) {
            const QString digits = data.mid(6);
            bool ok = false;
            // "dword:0000000a" gives 10. Empty or non-hexadecimal digits clear ok, and more than
            // eight digits are refused even if the extra ones are zeros.
            const quint32 n = digits.toUInt(&ok, 16);
            if (!ok || digits.size() > 8) Fail("a malformed dword");
            return RegValue::DWord(n);
        }
        if (data.startsWith("hex", Qt::CaseInsensitive)) return HexValue(data);
        Fail("an unsupported value");
    }

    RegValue HexValue(const QString& first) {
        const qsizetype colon = first.indexOf(u':');
        if (colon < 0) Fail("':' expected");
        const QString kind = first.left(colon).toLower();
        QString list = first.mid(colon + 1).trimmed();
        // Joins the pieces before parsing: "01,\" followed by "02" becomes "01,02". The position
        // has moved even if a later check fails, so Parse goes on after the last line consumed
        // here.
        while (list.endsWith(u'\\')) {  // continued on the next line
            list.chop(1);
            if (++index_ >= lines_.size()) Fail("unterminated hex list");
            if (undecodable_[size_t(index_)]) Fail("invalid UTF-8");
            list += lines_[index_].trimmed();
        }
        const QByteArray bytes = HexBytes(list);
        if (kind == "hex" || kind == "hex(3)") return RegValue::Binary(bytes);
        if (kind == "hex(1)") return RegValue::Text(FromUtf16Bytes(bytes));
        if (kind == "hex(2)") return RegValue::ExpandText(FromUtf16Bytes(bytes));
        if (kind == "hex(4)") {
            // AsDWord throws for other lengths, so refusing them here keeps a malformed number
            // from stopping a later write in ValueLine.
            if (bytes.size() != 4) Fail("a malformed dword");
            return RegValue{RegType::DWord, bytes};
        }
        if (kind.startsWith("hex(") && kind.endsWith(u')')) {
            // Cuts the number out between "hex(" and ")": "hex(b)" has 6 characters, so 1 is
            // taken, and "b" gives type 11.
            const QString number = kind.mid(4, kind.size() - 5);
            bool ok = false;
            const quint32 type = number.toUInt(&ok, 16);
            if (ok && number.size() <= 8) return RegValue::Other(type, bytes);
        }
        Fail("an unsupported value type " + kind);
    }

    QByteArray HexBytes(const QString& list) {
        QByteArray bytes;
        // Splitting an empty text would give one empty item, which fails below; a value with no
        // bytes is valid.
        if (list.isEmpty()) return bytes;
        for (const QString& item : list.split(u',')) {
            const QString hex = item.trimmed();
            bool ok = false;
            const uint b = hex.toUInt(&ok, 16);
            if (!ok || hex.size() > 2) Fail("a malformed hex byte");
            bytes.append(char(b));
        }
        return bytes;
    }

    QStringList lines_;
    std::vector<bool> undecodable_;
    QString rootName_;
    qsizetype index_ = 0;
};

// ---- the hive file ----------------------------------------------------------

struct HiveRead {
    // Missing and Unreadable are kept apart because a missing file may simply be created, while
    // Modify must not replace one whose content it couldn't read. Damaged means the bytes were
    // read but the text has no valid header.
    enum class Status { Missing, Ok, Damaged, Unreadable } status = Status::Missing;
    HiveKey root;
    QString error;
};

HiveRead ReadHiveFile(const QString& path, RegRoot rootId) {
    HiveRead result;
    QFile file(path);
    if (!file.exists()) return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = HiveRead::Status::Unreadable;
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.status = HiveRead::Status::Unreadable;
        result.error = file.errorString();
        return result;
    }
    HiveLines lines;
    if (bytes.startsWith("\xFF\xFE")) {  // a UTF-16 export made on Windows
        QStringDecoder decode(QStringDecoder::Utf16LE);
        // Here the text is decoded as a whole, so none of its lines is marked undecodable.
        lines = SplitHiveText(decode(bytes.mid(2)));
    } else {
        lines = SplitUtf8Hive(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    }
    try {
        result.root = HiveParser(std::move(lines), rootId).Parse();
        result.status = HiveRead::Status::Ok;
    } catch (const ParseError& e) {
        result.status = HiveRead::Status::Damaged;
        result.error = e.message;
    }
    return result;
}

// An exclusive flock on the hive's lock file, held for the object's life.
class HiveLock {
public:
    explicit HiveLock(const QString& hivePath) {
        const QString lockPath = hivePath + ".lock";
        fd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) Throw(lockPath);
        int rc;
        // A signal can interrupt the wait, in which case the lock is simply asked for again.
        while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // The destructor doesn't run when a constructor throws, so the descriptor is closed by
        // hand, with errno kept for the message because close can change it.
        if (rc != 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
            Throw(lockPath);
        }
    }
    ~HiveLock() { ::close(fd_); }  // closing releases the lock
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

private:
    [[noreturn]] static void Throw(const QString& lockPath) {
        throw RegistryError(QString("Unable to lock the registry file %1: %2").arg(lockPath, SystemError()).toStdString());
    }
    int fd_ = -1;
};

// Shared by all Registry objects in the process, hence the mutex.
struct SetAsideCopies {
    std::mutex mutex;
    QStringList paths;
};

SetAsideCopies& SetAside() {
    static SetAsideCopies copies;
    return copies;
}

// Renames a damaged hive out of the way, so that it is never overwritten.
void KeepAside(const QString& hivePath) {
    const QString base = hivePath + ".corrupt-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz");
    QString target = base;
    // A rename would replace an existing file, so a name already taken gets "-1", then "-2" and so
    // on.
    for (int n = 1; QFileInfo::exists(target); ++n) target = base + QString("-%1").arg(n);
    if (::rename(QFile::encodeName(hivePath).constData(), QFile::encodeName(target).constData()) != 0)
        throw RegistryError(QString("The registry file %1 is damaged and could not be kept aside: %2")
                                .arg(hivePath, SystemError())
                                .toStdString());
    SetAsideCopies& copies = SetAside();
    const std::lock_guard<std::mutex> hold(copies.mutex);
    copies.paths << target;
}

// A path that doesn't exist has nothing to flush and counts as success. EINVAL is accepted as
// well, since it means that the file system doesn't support syncing this kind of file.
void FsyncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return;
        throw RegistryError(QString("Unable to flush the registry file %1: %2").arg(path, SystemError()).toStdString());
    }
    const int rc = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    if (rc != 0 && errno != EINVAL)
        throw RegistryError(QString("Unable to flush the registry file %1: %2").arg(path, SystemError()).toStdString());
}

}  // namespace

// ---- names and values ---------------------------------------------------------

QString RootName(RegRoot root) {
    // An unknown root gives an empty string, which the Registry constructor uses as its test for a
    // valid root.
    for (const auto& [id, name] : kRootNames)
        if (id == root) return name;
    return {};
}

// Matches with letter case, unlike the root name in a hive's key lines.
std::optional<RegRoot> RootFromName(const QString& name) {
    for (const auto& [id, rootName] : kRootNames)
        if (name == rootName) return id;
    return std::nullopt;
}

// Text is held as UTF-8 without a terminator; the UTF-16 form exists only in the hex data of the
// file.
RegValue RegValue::Text(const QString& text) { return {RegType::Sz, text.toUtf8()}; }

RegValue RegValue::ExpandText(const QString& text) { return {RegType::ExpandSz, text.toUtf8()}; }

// The bytes are little-endian on any machine, so 10 is held as 0a 00 00 00, the same order as the
// data of a hex(4) value.
RegValue RegValue::DWord(quint32 number) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(number, bytes.data());
    return {RegType::DWord, bytes};
}

RegValue RegValue::Binary(QByteArray bytes) { return {RegType::Binary, std::move(bytes)}; }

RegValue RegValue::Other(quint32 typeNumber, QByteArray bytes) { return {RegType::Other, std::move(bytes), typeNumber}; }

QString RegValue::AsText() const {
    if (type != RegType::Sz && type != RegType::ExpandSz) throw RegistryError("The registry value is not a text");
    return QString::fromUtf8(data);
}

quint32 RegValue::AsDWord() const {
    if (type != RegType::DWord || data.size() != 4) throw RegistryError("The registry value is not a 32-bit number");
    return qFromLittleEndian<quint32>(data.constData());
}

// ---- the registry ---------------------------------------------------------------

struct Registry::Hive {
    HiveKey root;
};

Registry::Registry(RegRoot root) : root_(root) {
    if (RootName(root).isEmpty())
        throw RegistryError(QString("Unknown registry root 0x%1").arg(quint32(root), 8, 16, QChar(u'0')).toStdString());
    hivePath_ = HiveFile(root);
}

QString Registry::HiveFile(RegRoot root) { return AppPaths::ConfigDir() + "/" + RootName(root) + ".reg"; }

// The first look needs no lock, so the usual case of a usable file costs no waiting. The second,
// under the lock, is needed because another process may have renamed or replaced the file in
// between.
void Registry::SetAsideIfDamaged() {
    if (ReadHiveFile(hivePath_, root_).status != HiveRead::Status::Damaged) return;
    HiveLock lock(hivePath_);
    if (ReadHiveFile(hivePath_, root_).status == HiveRead::Status::Damaged) KeepAside(hivePath_);
}

QStringList Registry::TakeSetAsideCopies() {
    SetAsideCopies& copies = SetAside();
    const std::lock_guard<std::mutex> hold(copies.mutex);
    // Empties the list in the same step, so a given copy is reported once.
    return std::exchange(copies.paths, {});
}

// Takes no lock: a save replaces the file by a rename, so a reader finds either the old content or
// the new. A file that is missing, damaged or unreadable gives an empty tree, not an error.
Registry::Hive Registry::Load() const {
    HiveRead read = ReadHiveFile(hivePath_, root_);
    return Hive{read.status == HiveRead::Status::Ok ? std::move(read.root) : HiveKey{}};
}

// Reading under the lock means the change is applied to the latest content, so writers in several
// processes don't undo each other's work. The callback must not call a changing method for the
// same root, which would wait for this lock without end.
void Registry::Modify(const std::function<bool(Hive&)>& change) {
    HiveLock lock(hivePath_);
    HiveRead read = ReadHiveFile(hivePath_, root_);
    // Going on with an empty tree here would overwrite content that may be intact.
    if (read.status == HiveRead::Status::Unreadable)
        throw RegistryError(QString("Unable to read the registry file %1: %2").arg(hivePath_, read.error).toStdString());
    Hive hive{read.status == HiveRead::Status::Ok ? std::move(read.root) : HiveKey{}};
    if (!change(hive)) return;
    // Done after the callback, so a change that turns out to be needless leaves even a damaged
    // file where it is.
    if (read.status == HiveRead::Status::Damaged) KeepAside(hivePath_);

    // Writes to a temporary file that takes the hive's place at commit; if any step fails, the
    // hive is not replaced.
    QSaveFile file(hivePath_);
    if (!file.open(QIODevice::WriteOnly) || file.write(Serialise(hive.root, root_)) < 0 || !file.commit())
        throw RegistryError(QString("Unable to write the registry file %1: %2").arg(hivePath_, file.errorString()).toStdString());
}

bool Registry::KeyExists(const QString& key) const {
    auto names = SplitKeyPath(key);
    if (!names) return false;
    Hive hive = Load();
    return FindKey(hive.root, *names) != nullptr;
}

std::optional<RegValue> Registry::ReadValue(const QString& key, const QString& name) const {
    auto names = SplitKeyPath(key);
    if (!names) return std::nullopt;
    Hive hive = Load();
    const HiveKey* k = FindKey(hive.root, *names);
    if (!k) return std::nullopt;
    auto it = k->FindValue(name);
    if (it == k->values.end()) return std::nullopt;
    // Returns a copy, as the key and the iterator point into the local tree, which ends with this
    // call.
    return it->second;
}

QStringList Registry::SubKeys(const QString& key) const {
    QStringList result;
    auto names = SplitKeyPath(key);
    if (!names) return result;
    Hive hive = Load();
    // The names come in order of their folded form, with the spelling they were created with.
    if (const HiveKey* k = FindKey(hive.root, *names))
        for (const auto& [folded, child] : k->children) result << child->name;
    return result;
}

QStringList Registry::ValueNames(const QString& key) const {
    QStringList result;
    auto names = SplitKeyPath(key);
    if (!names) return result;
    Hive hive = Load();
    // The names come in order of first writing, and the default value appears as an empty string.
    if (const HiveKey* k = FindKey(hive.root, *names))
        for (const auto& [name, value] : k->values) result << name;
    return result;
}

void Registry::CreateKey(const QString& key) {
    const QStringList names = SplitKeyPathOrThrow(key);
    // Saves taking the lock when there is nothing to do. The key may still appear before Modify
    // reads the file, so the callback reports what it really added.
    if (KeyExists(key)) return;
    Modify([&](Hive& hive) {
        bool created = false;
        CreateKeyPath(hive.root, names, &created);
        return created;
    });
}

void Registry::WriteValue(const QString& key, const QString& name, const RegValue& value) {
    const QStringList names = SplitKeyPathOrThrow(key);
    // Value names have no hex form to fall back on, unlike text data, so a line break can't be
    // written.
    if (HasLineBreak(name))
        throw RegistryError(QString("Invalid registry value name '%1'").arg(name).toStdString());
    Modify([&](Hive& hive) {
        HiveKey& k = CreateKeyPath(hive.root, names);
        auto it = k.FindValue(name);
        if (it == k.values.end()) {
            k.values.emplace_back(name, value);
        } else {
            // Writing the same value again leaves the file untouched. No new key is lost by this,
            // because a value that was found means its key was already there.
            if (it->second == value) return false;
            it->second = value;
        }
        return true;
    });
}

void Registry::DeleteValue(const QString& key, const QString& name) {
    // A malformed path also ends here, since ReadValue finds nothing for it, so deleting by such a
    // path does nothing instead of throwing.
    if (!ReadValue(key, name)) return;
    const QStringList names = SplitKeyPathOrThrow(key);
    Modify([&](Hive& hive) {
        HiveKey* k = FindKey(hive.root, names);
        if (!k) return false;
        auto it = k->FindValue(name);
        if (it == k->values.end()) return false;
        k->values.erase(it);
        return true;
    });
}

void Registry::DeleteKey(const QString& key) {
    QStringList names = SplitKeyPathOrThrow(key);
    if (names.isEmpty()) throw RegistryError("The root of the registry can't be deleted");
    if (!KeyExists(key)) return;
    // What remains in names is the parent's path; for a key directly below the root it is empty
    // and FindKey returns the root.
    const QString last = names.takeLast();
    Modify([&](Hive& hive) {
        HiveKey* parent = FindKey(hive.root, names);
        // Erasing the entry frees the key with its values and all keys below it. A result of 0
        // means that another writer removed it first, and nothing is written.
        return parent && parent->children.erase(Fold(last)) > 0;
    });
}

void Registry::Flush() const {
    FsyncPath(hivePath_, O_RDONLY);
    // The directory is flushed too, because the save put the file in place by a rename, and that
    // is recorded in the directory and not in the file.
    FsyncPath(QFileInfo(hivePath_).absolutePath(), O_RDONLY | O_DIRECTORY);
}

}  // namespace tolvane::platform
