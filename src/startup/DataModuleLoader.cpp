/*
 * Builds the data module from a line-based text held by the current resource source. The text is
 * read first, then the module is made, and each line that is neither blank nor starts with # is
 * applied to it in turn. A word the code doesn't accept throws, and the unique_ptr then destroys
 * the half-configured module on the way out.
 */
#include "startup/DataModuleLoader.h"

#include "data/DataModule.h"
#include "platform/ResourceSource.h"

#include <QStringList>

namespace tolvane::startup {

namespace {

using platform::FmtLoadStr;
using platform::LoadStr;
using platform::ResourceError;

[[noreturn]] void Fail(int messageId, const QStringList& args = {}) {
    throw ResourceError(FmtLoadStr(messageId, args).toStdString());
}

// The one setting of the data module's objects that its description gives.
void ApplyConnectionSetting(data::Connection& connection, const QString& name, const QString& value) {
    if (name.compare(QLatin1String("SQLDialect"), Qt::CaseInsensitive) != 0) Fail(platform::res::SUnknownProperty, {name});
    bool ok = false;
    const int dialect = value.toInt(&ok);
    // Text such as "3x", or nothing after the equals sign, leaves ok false, so it throws before
    // the connection is touched.
    if (!ok) Fail(platform::res::SInvalidPropertyValue);
    connection.SetSQLDialect(dialect);
}

// The line must hold a non-blank word, because words.first() needs an element;
// CreateDataModuleMain skips empty lines before calling.
void ApplyLine(data::TDataModuleMain& dm, const QString& line) {
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString& object = words.first();
    data::Connection* connection = nullptr;
    if (object.compare(QLatin1String("IBDatabaseOrigen"), Qt::CaseInsensitive) == 0)
        connection = &dm.IBDatabaseOrigen;
    else if (object.compare(QLatin1String("IBDatabaseDestino"), Qt::CaseInsensitive) == 0)
        connection = &dm.IBDatabaseDestino;
    static const QStringList others{"IBTransactionOrigen", "IBTransactionDestino", "IBTableOrigen",
                                    "IBTableDestino",      "ResultadoTable",       "IBTableOrigenImport",
                                    "IBTransactionOrigenImport", "IBTableDestinoImport", "IBTransactionDestinoImport"};
    if (!connection && !others.contains(object, Qt::CaseInsensitive)) Fail(platform::res::SAncestorNotFound, {object});
    for (qsizetype i = 1; i < words.size(); ++i) {
        const qsizetype eq = words[i].indexOf(u'=');
        const QString name = eq < 0 ? words[i] : words[i].left(eq);
        // "SQLDialect=1" gives eq 10, name "SQLDialect" and value "1". Objects other than the two
        // connections leave connection null and so take no settings at all.
        if (!connection || eq < 0) Fail(platform::res::SUnknownProperty, {name});
        ApplyConnectionSetting(*connection, name, words[i].mid(eq + 1));
    }
}

}  // namespace

std::unique_ptr<data::TDataModuleMain> CreateDataModuleMain() {
    // Read before anything is made, so that a language module without this
    // description fails with nothing made to undo.
    const QByteArray description =
        platform::ReadDescription(QStringLiteral("TDataModuleMain"), platform::ResourceSource::Current());
    auto dm = std::make_unique<data::TDataModuleMain>();
    for (const QByteArray& raw : description.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        ApplyLine(*dm, line);
    }
    return dm;
}

}  // namespace tolvane::startup
