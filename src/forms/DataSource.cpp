/*
 * Resolves a dotted name to one of the data module's data sets, observes it and re-emits its state
 * changes as a Qt signal. Setting a name only stores it; the first DataSetObject() call looks it
 * up, registers the observer and caches the pointer. Unbind() undoes this for a new name and on
 * destruction alike.
 */
#include "forms/DataSource.h"

#include "data/DataModule.h"
#include "platform/ResourceSource.h"

namespace tolvane::forms {

namespace {

constexpr QLatin1StringView kModuleName("DataModuleMain");

// The data sets of the data module that a window may show, by name.
data::DataSet* FindDataSet(data::TDataModuleMain& dm, const QString& name) {
    data::DataSet* const dataSets[] = {&dm.IBTableOrigen, &dm.IBTableDestino, &dm.ResultadoTable,
                                       &dm.IBTableOrigenImport, &dm.IBTableDestinoImport};
    for (data::DataSet* ds : dataSets)
        if (QString::fromStdString(ds->Name()).compare(name, Qt::CaseInsensitive) == 0) return ds;
    return nullptr;
}

}  // namespace

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource() { Unbind(); }

void TDataSource::SetDataSetName(const QString& name) {
    Unbind();
    dataSetName_ = name;
}

data::DataSet* TDataSource::DataSetObject() {
    if (dataSet_) return dataSet_;
    const qsizetype dot = dataSetName_.indexOf(u'.');
    data::DataSet* found = nullptr;
    // For "DataModuleMain.IBTableOrigen" dot is 14, so left(14) is the module and mid(15) the data
    // set. Without a dot, indexOf gives -1 and the lookup is skipped.
    if (data::DataModuleMain && dot >= 0 && dataSetName_.left(dot).compare(kModuleName, Qt::CaseInsensitive) == 0)
        found = FindDataSet(*data::DataModuleMain, dataSetName_.mid(dot + 1));
    if (!found)
        throw platform::ResourceError(
            platform::FmtLoadStr(platform::res::SComponentNotFound, {dataSetName_}).toStdString());
    // Cached only after a successful lookup, so a call that threw leaves the source unbound and
    // the next one tries again.
    dataSet_ = found;
    dataSet_->AddObserver(this);
    return dataSet_;
}

void TDataSource::Unbind() {
    if (dataSet_) dataSet_->RemoveObserver(this);
    dataSet_ = nullptr;
}

void TDataSource::DataSetStateChanged(data::DataSet&) { emit StateChange(); }

}  // namespace tolvane::forms
