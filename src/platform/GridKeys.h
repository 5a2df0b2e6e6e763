#pragma once

class QAbstractItemView;

namespace twrt {

// The keys of a grid as in the rest of a window: from any cell, a check box's too, Tab and Shift+Tab move the focus
// to the next and the previous control of the window; the arrow keys, Home/End and Page Up/Down move within the
// grid. Called where each grid is made. (A cell editor, which no grid opens, would still take Tab to the next cell.)
void TabLeavesGrid(QAbstractItemView& grid);

}  // namespace twrt
