#pragma once
// A grid shown over a data set, every row read, as a viewer shows it.

#include "forms/DBGrid.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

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

}  // namespace tolvane::test
