#pragma once
class QTableView;

namespace twrt {

// The width a column of the view needs for its title in the header's font.
int ColumnTitleWidth(const QTableView& view, int column);
// Widens every column that is narrower than its title needs; wider columns keep their width.
void WidenColumnsToTitles(QTableView& view);

}  // namespace twrt
