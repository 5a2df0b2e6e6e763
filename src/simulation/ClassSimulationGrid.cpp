#include "simulation/ClassSimulationGrid.h"

TSimulationGridModel::TSimulationGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TSimulationGridModel::Append(TSimulationGridRow row) { pending_.push_back(std::move(row)); }

void TSimulationGridModel::Flush() {
  if (pending_.empty()) return;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(pending_.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
  pending_.clear();
  endInsertRows();
}

void TSimulationGridModel::Clear() {
  pending_.clear();
  if (rows_.empty()) return;
  beginResetModel();
  rows_.clear();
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
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TSimulationGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TSimulationGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  if (role == Qt::DisplayRole)
    return QString::fromStdString(
        rows_[static_cast<std::size_t>(index.row())].Cells[static_cast<std::size_t>(index.column())]);
  if (role == Qt::TextAlignmentRole) return static_cast<int>(Alignment(index.row(), index.column()));
  return {};
}

QVariant TSimulationGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kTitles[section]);
  if (role == Qt::TextAlignmentRole) return static_cast<int>(Alignment(-1, section));
  return {};
}
