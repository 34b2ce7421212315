/*
 * Stores named values in a registry key or an ini file behind one set of reads and writes. Each
 * read or write of TExtIniFile goes through Open(), which builds the backend for the current mode
 * when there is none, and then forwards the call, adding the raw flag for integers and floats.
 * RegistryBackend holds a Registry object for its lifetime; FileBackend holds only a path, parses
 * the file into an IniDocument for each call and replaces the whole file on a write. Both share
 * the static float text conversions at the end. Dropping the backend may also flush the hive, so
 * its lifetime matters to the setters.
 */
#include "settings/ExtIniFile.h"

#include "platform/DataProtection.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>

#include <cstring>
#include <optional>

namespace tolvane::settings {

using platform::DataProtection;
using platform::RegistryError;
using platform::Registry;
using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

// The two kinds of backend offer the store's operations; raw says whether
// RawIntegers / RawFloats is on for the call.
class TExtIniFile::Backend {
public:
    // Release() destroys the backend through this base type, and the registry flush sits in a
    // derived destructor, so this must stay virtual.
    virtual ~Backend() = default;
    // Does nothing by default because a file write is finished when the call returns; only the
    // registry backend has a flush to postpone.
    virtual void SetLazyWrite(bool) {}

    virtual QString ReadString(const QString& section, const QString& ident, const QString& def) = 0;
    virtual void WriteString(const QString& section, const QString& ident, const QString& value) = 0;
    virtual qint32 ReadInteger(const QString& section, const QString& ident, qint32 def, bool raw) = 0;
    virtual void WriteInteger(const QString& section, const QString& ident, qint32 value, bool raw) = 0;
    virtual double ReadFloat(const QString& section, const QString& ident, double def, bool raw) = 0;
    virtual void WriteFloat(const QString& section, const QString& ident, double value, bool raw) = 0;
    virtual QString ReadProtectedString(const QString& section, const QString& ident, const QString& def) = 0;
    virtual void WriteProtectedString(const QString& section, const QString& ident, const QString& value) = 0;
};

namespace {

// Counted in UTF-16 units and applied by FileBackend::ReadString alone; writes and protected
// values aren't cut.
constexpr qsizetype kIniTextLimit = 2047;

// Accepts outer blanks but nothing else around the digits: " 42 " gives 42, while "", "12abc",
// "0x10" and the overflowing "2147483648" give no value, which callers turn into their default.
std::optional<qint32> DecimalInteger(const QString& text) {
    bool ok = false;
    const qint32 n = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<qint32>(n) : std::nullopt;
}

// ---- registry mode ------------------------------------------------------------

class RegistryBackend final : public TExtIniFile::Backend {
public:
    RegistryBackend(RegRoot root, const QString& key, bool lazyWrite)
        : registry_(root), key_(key), lazyWrite_(lazyWrite) {
        try {
            registry_.CreateKey(key_);
        } catch (const RegistryError&) {
            // A hive that can't be written still reads; writes report their own failure.
        }
    }
    ~RegistryBackend() override {
        // The setting in force at destruction decides, so SetLazyWrite counts until the moment of
        // release. The flush's error is caught here because it must not leave a destructor.
        if (lazyWrite_) return;
        try {
            registry_.Flush();
        } catch (const RegistryError&) {
            // Every write already replaced the hive; a failed fsync loses nothing that was reported as saved.
        }
    }
    void SetLazyWrite(bool value) override { lazyWrite_ = value; }

    QString ReadString(const QString& section, const QString& ident, const QString& def) override {
        auto value = registry_.ReadValue(SubKey(section), ident);
        if (!value) return def;
        // Only a missing value yields the default; one of another type is an error, so a setting
        // stored in a different form isn't silently ignored.
        if (!IsText(*value)) ThrowInvalidType(ident);
        return value->AsText();
    }

    void WriteString(const QString& section, const QString& ident, const QString& value) override {
        Write(section, ident, RegValue::Text(value));
    }

    qint32 ReadInteger(const QString& section, const QString& ident, qint32 def, bool raw) override {
        if (!raw) {
            auto value = registry_.ReadValue(SubKey(section), ident);
            if (!value) return def;
            // The two kinds of bad data differ: a DWORD left by a raw write throws here, while a
            // text that isn't a decimal number falls back to def on the next line.
            if (!IsText(*value)) ThrowInvalidType(ident);
            return DecimalInteger(value->AsText()).value_or(def);
        }
        auto value = ReadRaw(section, ident);
        if (!value) return def;
        // The raw form is just as strict the other way: a decimal text written with the flag off
        // throws when read with it on.
        if (value->type != RegType::DWord || value->data.size() != 4) ThrowInvalidType(ident);
        // Undoes the unsigned cast in WriteInteger: -1 is stored as 4294967295 and comes back as
        // -1.
        return qint32(value->AsDWord());
    }

    void WriteInteger(const QString& section, const QString& ident, qint32 value, bool raw) override {
        Write(section, ident, raw ? RegValue::DWord(quint32(value)) : RegValue::Text(QString::number(value)));
    }

    double ReadFloat(const QString& section, const QString& ident, double def, bool raw) override {
        // The default makes the same trip through text as a stored value, so for a missing value
        // 1.0/3 returns as 0.333333333333333, with 15 digits. A stored text that isn't a number
        // throws ConvertError and doesn't fall back to def.
        if (!raw) return TExtIniFile::TextToFloat(ReadString(section, ident, TExtIniFile::FloatToText(def)));
        auto value = ReadRaw(section, ident);
        if (!value) return def;
        if (value->type != RegType::Binary || value->data.size() != 8) ThrowInvalidType(ident);
        // The byte order is fixed as little endian whatever the machine, and must match
        // WriteFloat. The bits are then copied, not converted, so the double returns exactly.
        const quint64 bits = qFromLittleEndian<quint64>(value->data.constData());
        double result;
        std::memcpy(&result, &bits, sizeof result);
        return result;
    }

    void WriteFloat(const QString& section, const QString& ident, double value, bool raw) override {
        if (!raw) {
            Write(section, ident, RegValue::Text(TExtIniFile::FloatToText(value)));
            return;
        }
        // Copies the bit pattern, so no digits are lost as in the text form: 1.0 has the bits
        // 0x3FF0000000000000 and is stored as six zero bytes, then F0 3F.
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        QByteArray bytes(8, '\0');
        qToLittleEndian(bits, bytes.data());
        Write(section, ident, RegValue::Binary(bytes));
    }

    QString ReadProtectedString(const QString& section, const QString& ident, const QString& def) override {
        auto value = registry_.ReadValue(SubKey(section), ident);
        if (!value) return def;
        if (IsText(*value)) return value->AsText();  // stored in the clear before; protected at the next write
        if (value->type != RegType::Binary) ThrowInvalidType(ident);
        auto plain = DataProtection::Unprotect(value->data);
        // A blob that can't be opened counts as absent and gives def, unlike a value of a wrong
        // type, which throws above.
        return plain ? QString::fromUtf8(*plain) : def;
    }

    void WriteProtectedString(const QString& section, const QString& ident, const QString& value) override {
        // Protect runs before Write is entered, so if it throws, the value stored earlier is still
        // there and nothing is written in the clear.
        Write(section, ident, RegValue::Binary(DataProtection::Protect(value.toUtf8())));
    }

private:
    // An empty section means the store's own key: with the key Software\App, section "" gives
    // Software\App and section "Main" gives Software\App\Main.
    QString SubKey(const QString& section) const { return section.isEmpty() ? key_ : key_ + u'\\' + section; }

    static bool IsText(const RegValue& v) { return v.type == RegType::Sz || v.type == RegType::ExpandSz; }

    [[noreturn]] static void ThrowInvalidType(const QString& ident) {
        throw RegistryError(QString("Invalid data type for '%1'").arg(ident).toStdString());
    }

    // A raw read makes its sub key, as the raw forms are read with the key open for writing.
    std::optional<RegValue> ReadRaw(const QString& section, const QString& ident) {
        try {
            registry_.CreateKey(SubKey(section));
        } catch (const RegistryError&) {
            // Read-only hive: the read goes on without the key.
        }
        return registry_.ReadValue(SubKey(section), ident);
    }

    void Write(const QString& section, const QString& ident, const RegValue& value) {
        try {
            registry_.WriteValue(SubKey(section), ident, value);
        } catch (const RegistryError&) {
            // Replaces the registry's own message with one that names the ident; the original
            // reason isn't carried along.
            throw RegistryError(QString("Failed to set data for '%1'").arg(ident).toStdString());
        }
    }

    Registry registry_;
    QString key_;
    bool lazyWrite_;
};

// ---- file mode ----------------------------------------------------------------

// The lines of an ini file, kept as they are, so that a write changes only
// the line of its key. Sections and keys compare without letter case, keys
// and values are trimmed, and a value in matching quotes loses them.
class IniDocument {
public:
    static IniDocument Load(const QString& path) {
        IniDocument doc;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return doc;  // missing or unreadable: nothing stored
        const QString text = QString::fromUtf8(file.readAll());
        // One CRLF anywhere makes ToBytes end each line with CRLF; otherwise, and for a missing
        // file, it uses a plain line feed.
        doc.crlf_ = text.contains("\r\n");
        doc.lines_ = text.split(u'\n');
        for (QString& l : doc.lines_)
            if (l.endsWith(u'\r')) l.chop(1);
        // A final line break leaves an empty last piece after the split: "a=1\n" gives "a=1" and
        // "". ToBytes adds a break after every line, so keeping that piece would grow the file by
        // a blank line at each write.
        if (!doc.lines_.isEmpty() && doc.lines_.last().isEmpty()) doc.lines_.removeLast();
        return doc;
    }

    std::optional<QString> Value(const QString& section, const QString& key) const {
        // An absent section gives the range -1 to -1, so the loop doesn't run and the result is
        // empty. Among duplicate keys the first one wins, and SetValue changes that same one, so a
        // read sees what was written.
        const auto [begin, end] = SectionRange(section);
        for (qsizetype i = begin; i < end; ++i) {
            auto [lineKey, value] = KeyValue(lines_[i]);
            if (lineKey && lineKey->compare(key.trimmed(), Qt::CaseInsensitive) == 0) return Unquoted(value);
        }
        return std::nullopt;
    }

    void SetValue(const QString& section, const QString& key, const QString& value) {
        const QString line = key.trimmed() + u'=' + Quoted(value);
        auto [begin, end] = SectionRange(section);
        if (begin < 0) {
            // Sets a new section apart with one blank line, unless the file is empty or already
            // ends in a blank one.
            if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty()) lines_ << QString();
            lines_ << u'[' + section.trimmed() + u']' << line;
            return;
        }
        // Tracks the place after the section's last line that isn't blank, so a new key joins the
        // others and not the gap before the next header. With "[A]", "x=1", "", "[B]" the range is
        // 1 to 3 and insertAt ends as 2, directly below "x=1". A section with no lines gets the
        // key right under its header.
        qsizetype insertAt = begin;
        for (qsizetype i = begin; i < end; ++i) {
            auto [lineKey, oldValue] = KeyValue(lines_[i]);
            if (lineKey && lineKey->compare(key.trimmed(), Qt::CaseInsensitive) == 0) {
                lines_[i] = *lineKey + u'=' + Quoted(value);  // the key keeps its first spelling
                return;
            }
            if (!lines_[i].trimmed().isEmpty()) insertAt = i + 1;
        }
        lines_.insert(insertAt, line);
    }

    QByteArray ToBytes() const {
        const QString eol = crlf_ ? "\r\n" : "\n";
        QString text;
        for (const QString& l : lines_) text += l + eol;
        return text.toUtf8();
    }

    // What the format can't hold: a line break anywhere, a "]" in a section,
    // an "=" in a key, or a key that would read as a section or a comment.
    static bool CanHold(const QString& section, const QString& key, const QString& value) {
        auto hasBreak = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
        // Tested in trimmed form because SetValue writes it trimmed: the key " ;x" would land in
        // the file as ";x" and be skipped as a comment.
        const QString k = key.trimmed();
        return !hasBreak(section) && !hasBreak(key) && !hasBreak(value) && !section.contains(u']') &&
               !k.contains(u'=') && !k.startsWith(u'[') && !k.startsWith(u';');
    }

private:
    // Lines [begin, end) after the header of section; begin is -1 when it is absent.
    std::pair<qsizetype, qsizetype> SectionRange(const QString& section) const {
        qsizetype begin = -1;
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            const auto name = SectionName(lines_[i]);
            if (!name) continue;
            // Any next header ends the section, so only the first of several sections with the
            // same name is read or written.
            if (begin >= 0) return {begin, i};
            if (name->compare(section.trimmed(), Qt::CaseInsensitive) == 0) begin = i + 1;
        }
        // The last section runs to the end of the file. A header with nothing below gives begin
        // equal to end, which callers must tell apart from the -1 of an absent section.
        return {begin, begin < 0 ? -1 : lines_.size()};
    }

    static std::optional<QString> SectionName(const QString& line) {
        const QString t = line.trimmed();
        if (!t.startsWith(u'[')) return std::nullopt;
        const qsizetype close = t.indexOf(u']');
        // Text after the bracket is ignored and a missing bracket is tolerated: "[Main] note" and
        // "[Main" both name Main.
        return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    }

    static std::pair<std::optional<QString>, QString> KeyValue(const QString& line) {
        // Splits at the first equals sign, so a value may contain more of them: "path=a=b" gives
        // the key path and the value a=b. That is why CanHold forbids the sign in keys only.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = line.left(eq).trimmed();
        if (eq < 0 || key.startsWith(u';') || key.startsWith(u'[')) return {std::nullopt, QString()};
        return {key, line.mid(eq + 1).trimmed()};
    }

    static bool InMatchingQuotes(const QString& v) {
        // The size test comes first because front() and back() need a character, and because a
        // lone quote mark must not count as both ends of a pair.
        return v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front();
    }

    static QString Unquoted(const QString& v) { return InMatchingQuotes(v) ? v.mid(1, v.size() - 2) : v; }

    // Quotes a value that reading would otherwise change (outer blanks, outer quotes).
    static QString Quoted(const QString& v) {
        // Counterpart of the trim in KeyValue and of Unquoted, which strips one pair. A value that
        // is itself "a" with its quotes is written as ""a"" and reads back as "a"; one with a
        // leading blank is kept by its added quotes.
        const bool changes = v != v.trimmed() || InMatchingQuotes(v);
        return changes ? u'"' + v + u'"' : v;
    }

    // Held without line ends; comments, blank lines and unknown text stay in the list, so they
    // survive a rewrite.
    QStringList lines_;
    bool crlf_ = false;
};

// File-mode form of a protected value: a marker and the blob in base64.
const QString kProtectedPrefix = "protected:";

class FileBackend final : public TExtIniFile::Backend {
public:
    // Touches nothing on disk, so a path that can't be written shows up only at the first write.
    explicit FileBackend(const QString& path) : path_(path) {}

    QString ReadString(const QString& section, const QString& ident, const QString& def) override {
        auto value = IniDocument::Load(path_).Value(section, ident);
        if (!value) return def;
        QString text = value->left(kIniTextLimit);
        // Keeps the cut from splitting a surrogate pair: if the character limit falls after the
        // first half, that half is dropped too and 2046 units remain.
        if (text.size() == kIniTextLimit && text.back().isHighSurrogate()) text.chop(1);
        return text;
    }

    void WriteString(const QString& section, const QString& ident, const QString& value) override {
        const auto refused = [&] { return IniFileError(QString("Unable to write to %1").arg(path_).toStdString()); };
        if (!IniDocument::CanHold(section, ident, value)) throw refused();
        const QFileInfo info(path_);
        // A path that doesn't exist yet passes, as the write below creates the file; a directory
        // or a read-only file is refused.
        if (info.exists() && (!info.isFile() || !info.isWritable())) throw refused();
        // Loaded again right before the change, so lines that others have written since the last
        // call are carried over.
        IniDocument doc = IniDocument::Load(path_);
        doc.SetValue(section, ident, value);
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // failure at any of the three steps leaves the old ini file as it was.
        QSaveFile file(path_);
        if (!file.open(QIODevice::WriteOnly) || file.write(doc.ToBytes()) < 0 || !file.commit()) throw refused();
    }

    qint32 ReadInteger(const QString& section, const QString& ident, qint32 def, bool) override {
        // An empty text stands in for a missing key; it isn't a number, so it ends in def below.
        const QString text = ReadString(section, ident, QString());
        if (text.size() > 2 && (text.startsWith("0x") || text.startsWith("0X"))) {
            bool ok = false;
            // Parsed as unsigned to accept all 32 bits: "0x1F" gives 31 and "0xFFFFFFFF" gives -1.
            // Only file mode reads hexadecimal; the registry backend returns def for such a text.
            const quint32 n = text.mid(2).toUInt(&ok, 16);
            return ok ? qint32(n) : def;
        }
        return DecimalInteger(text).value_or(def);
    }

    void WriteInteger(const QString& section, const QString& ident, qint32 value, bool) override {
        WriteString(section, ident, QString::number(value));
    }

    double ReadFloat(const QString& section, const QString& ident, double def, bool) override {
        return TExtIniFile::TextToFloat(ReadString(section, ident, TExtIniFile::FloatToText(def)));
    }

    void WriteFloat(const QString& section, const QString& ident, double value, bool) override {
        WriteString(section, ident, TExtIniFile::FloatToText(value));
    }

    QString ReadProtectedString(const QString& section, const QString& ident, const QString& def) override {
        // Reads the document directly and not through ReadString, whose length limit would cut a
        // long blob: 1600 bytes already take 2136 characters in base64.
        auto value = IniDocument::Load(path_).Value(section, ident);
        if (!value) return def;
        if (!value->startsWith(kProtectedPrefix)) return *value;  // stored in the clear before
        auto plain = DataProtection::Unprotect(QByteArray::fromBase64(value->mid(kProtectedPrefix.size()).toLatin1()));
        return plain ? QString::fromUtf8(*plain) : def;
    }

    void WriteProtectedString(const QString& section, const QString& ident, const QString& value) override {
        const QByteArray blob = DataProtection::Protect(value.toUtf8());
        // Base64 text has no line breaks, blanks or quotes, so it passes CanHold and is stored
        // unquoted; its padding signs come after the first equals sign and stay in the value.
        WriteString(section, ident, kProtectedPrefix + QString::fromLatin1(blob.toBase64()));
    }

private:
    QString path_;
};

}  // namespace

// ---- the store ------------------------------------------------------------------

TExtIniFile::TExtIniFile(QString name) : name_(std::move(name)) {}

// Defined here and not in the header because deleting the backend needs the complete Backend type.
TExtIniFile::~TExtIniFile() { Release(); }

// Does nothing when no backend is open. Otherwise the backend's destructor runs, with the hive
// flush in registry mode when lazy writing is off.
void TExtIniFile::Release() noexcept { backend_.reset(); }

// The backend copies name, root and lazy flag as they are at this moment, so later changes must be
// passed on or force a reopening, as the setters do. The raw flags go along with each call and
// need neither.
TExtIniFile::Backend& TExtIniFile::Open() {
    if (!backend_) {
        if (useRegistry_)
            backend_ = std::make_unique<RegistryBackend>(rootKey_, name_, lazyWrite_);
        else
            backend_ = std::make_unique<FileBackend>(name_);
    }
    return *backend_;
}

void TExtIniFile::SetUseRegistry(bool value) {
    // Setting the same mode again keeps the open backend and so causes no extra flush.
    if (value == useRegistry_) return;
    Release();
    useRegistry_ = value;
}

void TExtIniFile::SetRootKey(RegRoot root) {
    // Checked before anything changes, so a rejected root leaves the store as it was. The number
    // is shown as eight hex digits, 1 as 0x00000001.
    if (platform::RootName(root).isEmpty())
        throw RegistryError(QString("Unknown registry root 0x%1").arg(quint32(root), 8, 16, QChar(u'0')).toStdString());
    rootKey_ = root;
    // In file mode, or with nothing open, the root is only remembered for the next registry
    // opening.
    if (backend_ && useRegistry_) {
        Release();
        Open();
    }
}

void TExtIniFile::SetLazyWrite(bool value) {
    lazyWrite_ = value;
    // An open backend has its own copy of the flag, which its destructor reads, so it must be told
    // as well.
    if (backend_) backend_->SetLazyWrite(value);
}

QString TExtIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) {
    return Open().ReadString(section, ident, defaultValue);
}

void TExtIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    Open().WriteString(section, ident, value);
}

qint32 TExtIniFile::ReadInteger(const QString& section, const QString& ident, qint32 defaultValue) {
    return Open().ReadInteger(section, ident, defaultValue, rawIntegers_);
}

void TExtIniFile::WriteInteger(const QString& section, const QString& ident, qint32 value) {
    Open().WriteInteger(section, ident, value, rawIntegers_);
}

double TExtIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) {
    return Open().ReadFloat(section, ident, defaultValue, rawFloats_);
}

void TExtIniFile::WriteFloat(const QString& section, const QString& ident, double value) {
    Open().WriteFloat(section, ident, value, rawFloats_);
}

QString TExtIniFile::ReadProtectedString(const QString& section, const QString& ident, const QString& defaultValue) {
    return Open().ReadProtectedString(section, ident, defaultValue);
}

void TExtIniFile::WriteProtectedString(const QString& section, const QString& ident, const QString& value) {
    Open().WriteProtectedString(section, ident, value);
}

QString TExtIniFile::FloatToText(double value) {
    QLocale locale;
    // Without this option a large number would carry thousands separators in the file. Fifteen
    // digits also hide binary rounding: 0.1 + 0.2 is written as 0.3.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

double TExtIniFile::TextToFloat(const QString& text) {
    bool ok = false;
    // Uses the default locale, as FloatToText does, so both must run under the same one for the
    // decimal separator to match. An empty text is an error too, not zero.
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok) throw ConvertError(QString("'%1' is not a valid floating point value").arg(text).toStdString());
    return value;
}

}  // namespace tolvane::settings
