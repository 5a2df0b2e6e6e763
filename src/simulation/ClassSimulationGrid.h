#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <tuple>
#include <vector>

#include "simulation/ClassSimulationRunner.h"

// The rows of the simulation window's result grid. Rows are stored as they are appended and reach the view
// together when they are flushed, so a long run does not lay the grid out once per row. They are kept in
// blocks that never move, so a long result is not copied as it grows. A row keeps the run's texts; a cell
// becomes a display string only when the view asks for it, so only the rows in sight are converted.
class TSimulationGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kColumns = 11;
  static constexpr const char* kTitles[kColumns] = {"日付",     "場名",         "レース", "買い目", "的中", "購入金額",
                                                    "配当金",   "点的中率",     "レース的中率", "収支", "累計"};

  static_assert(std::tuple_size_v<decltype(TSimulationGridRow::Cells)> == kColumns);

  explicit TSimulationGridModel(QObject* parent = nullptr);

  // A row after the last one; the view sees it with the next Flush.
  void Append(TSimulationGridRow row);
  // The appended rows reach the view in one insertion.
  void Flush();
  // Every row gone, also those not yet flushed.
  void Clear();
  int Pending() const { return static_cast<int>(stored_ - shown_); }

  // Alignment of a cell (row -1 is the header).
  static Qt::Alignment Alignment(int row, int col);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  static constexpr std::size_t kBlockRows = 256;
  const TSimulationGridRow& Row(std::size_t row) const { return blocks_[row / kBlockRows][row % kBlockRows]; }

  std::vector<std::vector<TSimulationGridRow>> blocks_;
  std::size_t stored_ = 0;  // rows appended
  std::size_t shown_ = 0;   // rows the view knows
};
