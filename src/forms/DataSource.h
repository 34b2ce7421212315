#pragma once
// TDataSource: the link between a window's data grid and a data set of the
// data module, named in the window's description ("DataModuleMain.
// IBTableOrigen"), and the source of the state-change event (opened,
// closed, editing, inserting, browsing) that a window follows.
//
// The name is resolved when the window asks for the data set, so the data
// module must exist by then. A component without a place on screen, owned
// by its window; on the GUI thread.

#include "data/cursors/DataSet.h"

#include <QObject>
#include <QString>

namespace tolvane::forms {

class TDataSource : public QObject, private data::DataSetObserver {
    Q_OBJECT
    // "DataModuleMain.<object>": a data set of the data module by its name.
    Q_PROPERTY(QString DataSet READ DataSetName WRITE SetDataSetName)

public:
    explicit TDataSource(QObject* owner = nullptr);
    // Stops observing the data set, which must still exist.
    ~TDataSource() override;

    QString DataSetName() const { return dataSetName_; }
    // Unbinds from the data set resolved before, if any.
    void SetDataSetName(const QString& name);

    // The data set that DataSet names, observed from now on. Throws
    // platform::ResourceError "Component '%s' not found" when the data module
    // does not exist or has no data set of that name.
    data::DataSet* DataSetObject();

signals:
    // The data set's state changed.
    void StateChange();

private:
    void DataSetStateChanged(data::DataSet&) override;
    void Unbind();

    QString dataSetName_;
    data::DataSet* dataSet_ = nullptr;
};

}  // namespace tolvane::forms
