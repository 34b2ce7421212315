/*
 * Answers lookups of window descriptions and message texts from resource modules, of which one at
 * a time is the current source. Text lookups run from FmtLoadStr through LoadStr to the current
 * module, which parses its string table on the first request and keeps it. ReadDescription doesn't
 * follow the current source: without a module argument it reads the built-in one, and only the
 * text of its error comes from the current source.
 */
#include "platform/ResourceSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>

namespace tolvane::platform {

namespace {

// A null pointer here stands for the built-in module; Current and Set both rely on that.
std::unique_ptr<ResourceModule>& InstalledModule() {
    static std::unique_ptr<ResourceModule> module;
    return module;
}

// Every language module gets a root of its own, also when it replaces one
// that was mapped from the same file.
QString NextModuleRoot() {
    // Numbers start at 1 and aren't reused, so while Set swaps modules the old and the new one are
    // mapped side by side without sharing a root.
    static int count = 0;
    return QStringLiteral("/tolvane-lang/%1").arg(++count);
}

QHash<int, QString> ParseStringTable(const QByteArray& bytes) {
    QHash<int, QString> table;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine.endsWith('\r') ? rawLine.chopped(1) : rawLine);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines without "=" and lines with nothing before it.
        if (eq <= 0) continue;
        bool ok = false;
        const int id = line.left(eq).trimmed().toInt(&ok);
        // The text is kept untrimmed from the first "=" on, so "12=a=b" gives "a=b" for 12. When
        // an id occurs twice, the later line wins.
        if (ok) table.insert(id, line.mid(eq + 1));
    }
    return table;
}

}  // namespace

ResourceModule::ResourceModule(QString filePath, QString root)
    : filePath_(std::move(filePath)), root_(std::move(root)) {}

ResourceModule::~ResourceModule() {
    // Unregistering needs the same map root that LoadFile registered, without the ":" of resource
    // paths: ":/tolvane-lang/1" becomes "/tolvane-lang/1".
    if (!IsExecutable()) QResource::unregisterResource(filePath_, root_.mid(1));
}

ResourceModule* ResourceModule::Executable() {
    static ResourceModule builtIn({}, QStringLiteral(":/tolvane"));
    return &builtIn;
}

std::unique_ptr<ResourceModule> ResourceModule::LoadFile(const QString& path) {
    if (!QFileInfo(path).isFile()) return nullptr;
    const QString mapRoot = NextModuleRoot();
    if (!QResource::registerResource(path, mapRoot)) return nullptr;
    return std::unique_ptr<ResourceModule>(new ResourceModule(path, ":" + mapRoot));
}

std::optional<QByteArray> ResourceModule::FindDescription(const QString& className) const {
    const QDir forms(root_ + "/forms");
    for (const QFileInfo& entry : forms.entryInfoList(QDir::Files)) {
        // Only the last extension is cut off, so "TFormMain.ui" matches "tformmain".
        if (entry.completeBaseName().compare(className, Qt::CaseInsensitive) != 0) continue;
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly)) return file.readAll();
    }
    return std::nullopt;
}

const QHash<int, QString>& ResourceModule::Strings() const {
    // A missing table is stored as an empty one, so the file isn't tried again on each lookup.
    if (!strings_) {
        QFile file(root_ + "/StringTable.txt");
        strings_ = file.open(QIODevice::ReadOnly) ? ParseStringTable(file.readAll()) : QHash<int, QString>{};
    }
    return *strings_;
}

std::optional<QString> ResourceModule::FindString(int id) const {
    const auto& table = Strings();
    const auto it = table.find(id);
    if (it == table.end()) return std::nullopt;
    return *it;
}

ResourceModule* ResourceSource::Current() {
    auto& installed = InstalledModule();
    return installed ? installed.get() : ResourceModule::Executable();
}

ResourceModule* ResourceSource::Set(std::unique_ptr<ResourceModule> module) {
    auto& installed = InstalledModule();
    // Executable() returns a static object, which the unique_ptr must not delete.
    if (module && module->IsExecutable()) {
        // The built-in module is not owned by anyone.
        (void)module.release();
        module = nullptr;
    }
    // Release the one it replaces only after the new one is in place, so the
    // source is never a module that is gone.
    std::unique_ptr<ResourceModule> replaced = std::move(installed);
    installed = std::move(module);
    replaced.reset();
    return Current();
}

void ResourceSource::Reset() { Set(nullptr); }

QByteArray ReadDescription(const QString& className, const ResourceModule* module) {
    if (!module) module = ResourceModule::Executable();
    if (auto description = module->FindDescription(className)) return *description;
    throw ResourceError(FmtLoadStr(res::SResNotFound, {className}).toStdString());
}

QString LoadStr(int id) { return ResourceSource::Current()->FindString(id).value_or(QString()); }

QString FmtLoadStr(int id, const QStringList& args) { return FormatText(LoadStr(id), args); }

// Works in one pass and doesn't scan inserted arguments again, so a "%s" inside an argument stays
// as text. With the single argument "50", "%d%% of %s" gives "50% of %s".
QString FormatText(const QString& pattern, const QStringList& args) {
    QString text;
    text.reserve(pattern.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'%' && i + 1 < pattern.size()) {
            const QChar kind = pattern[i + 1];
            if (kind == u'%') {
                text += u'%';
                ++i;
                continue;
            }
            if ((kind == u's' || kind == u'd') && next < args.size()) {
                text += args[next++];
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

}  // namespace tolvane::platform
