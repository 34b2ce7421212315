#pragma once
// A grid shown over a data set, every row read, as a viewer shows it.

#include "TestSupport.h"
#include "data/DataModule.h"
#include "forms/DBGrid.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::test {

inline std::unique_ptr<forms::DBGrid> ShowGrid(data::DataSet& rows) {
    auto grid = std::make_unique<forms::DBGrid>();
    grid->SetDataSet(&rows);
    grid->resize(600, 300);
    grid->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    forms::DataGridModel* model = grid->GridModel();
    while (model->canFetchMore({})) model->fetchMore({});
    return grid;
}

// The data module's origin table open on a database and shown in a grid,
// every row read, as the viewer shows it. A test fixture takes it as a base
// and calls Hide in its TearDown, before its databases go.
class ShownOriginTable {
protected:
    // `connect` sets what else the connection needs (dialect, character set,
    // user and password) before the table opens.
    void Show(const std::string& database, const std::string& table,
              const std::function<void(data::Connection&)>& connect) {
        dm = std::make_unique<data::TDataModuleMain>();
        dm->IBDatabaseOrigen.SetDatabaseName(database);
        connect(dm->IBDatabaseOrigen);
        dm->IBTableOrigen.SetTableName(table);
        dm->IBTableOrigen.OpenTable();
        grid = ShowGrid(dm->IBTableOrigen);
        model = grid->GridModel();
    }
    void Hide() {
        grid.reset();
        dm.reset();
    }
    // What the engine holds after the grid's row is posted and committed:
    // the rows of `sql`, read by `db`'s own attachment, dropped again.
    std::vector<std::vector<std::string>> StoredRows(TestDatabase& db, std::string_view sql) {
        dm->IBTableOrigen.CheckBrowseMode();
        auto rows = db.Query(sql);
        db.Release();
        return rows;
    }

    std::unique_ptr<data::TDataModuleMain> dm;
    std::unique_ptr<forms::DBGrid> grid;
    forms::DataGridModel* model = nullptr;
};

}  // namespace tolvane::test
