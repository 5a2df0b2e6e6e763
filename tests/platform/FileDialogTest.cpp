#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QApplication>

#include "platform/FileDialog.h"
#include "support/TempHome.h"

using namespace twrt::test;

// The list of file types names each filter once, by its description.
TEST(FileDialog, FilterShowsItsDescriptionOnly) {
  TempDir folder;
  for (bool save : {false, true}) {
    auto d = twrt::NewFileDialog(nullptr, "条件ファイル保存", folder.path(), "条件ファイル（*.sim） (*.sim)", save);
    d->show();
    QApplication::processEvents();
    auto* types = d->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(types->itemText(0).toStdString(), "条件ファイル（*.sim）");
    // The pattern stays with the filter.
    ASSERT_EQ(d->nameFilters().size(), 1);
    EXPECT_EQ(d->nameFilters().first().toStdString(), "条件ファイル（*.sim） (*.sim)");
    EXPECT_EQ(d->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d->close();
  }
}
