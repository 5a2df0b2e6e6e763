/*
 * Feeds simulation result rows to a Qt view in batches. Append only raises stored_, Flush
 * announces the rows between shown_ and stored_, and the view-facing methods answer from shown_
 * alone, so unflushed rows stay invisible.
 */
#include "simulation/ClassSimulationGrid.h"

TSimulationGridModel::TSimulationGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TSimulationGridModel::Append(TSimulationGridRow row) {
  // A new block starts at rows 0, 256, 512 and so on; reserving it whole means push_back never
  // reallocates it.
  if (stored_ % kBlockRows == 0) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlockRows);
  }
  blocks_.back().push_back(std::move(row));
  ++stored_;
}

void TSimulationGridModel::Flush() {
  if (shown_ == stored_) return;
  // Qt takes an inclusive last row: with 256 shown and 300 stored, rows 256 to 299 are announced.
  // shown_ must change between the begin and end calls.
  beginInsertRows(QModelIndex(), static_cast<int>(shown_), static_cast<int>(stored_) - 1);
  shown_ = stored_;
  endInsertRows();
}

void TSimulationGridModel::Clear() {
  // The view knows no rows yet, so pending ones can go without a model reset.
  if (shown_ == 0) {
    blocks_.clear();
    stored_ = 0;
    return;
  }
  beginResetModel();
  blocks_.clear();
  stored_ = shown_ = 0;
  endResetModel();
}

Qt::Alignment TSimulationGridModel::Alignment(int row, int col) {
  if (row < 0) return Qt::AlignCenter;
  switch (col) {
    case 0:
    case 3: return Qt::AlignLeft | Qt::AlignVCenter;
    case 1:
    case 4: return Qt::AlignCenter;
    default: return Qt::AlignRight | Qt::AlignVCenter;
  }
}

int TSimulationGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int TSimulationGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TSimulationGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(shown_)) return {};
  if (role == Qt::DisplayRole)
    return QString::fromStdString(Row(static_cast<std::size_t>(index.row())).Cells[static_cast<std::size_t>(index.column())]);
  if (role == Qt::TextAlignmentRole) return static_cast<int>(Alignment(index.row(), index.column()));
  return {};
}

QVariant TSimulationGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kTitles[section]);
  if (role == Qt::TextAlignmentRole) return static_cast<int>(Alignment(-1, section));
  return {};
}
