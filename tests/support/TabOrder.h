#pragma once
// The focus moved by the keys as the user moves it: Tab and Shift+Tab round a window, and the keys of a grid.
#include <string>
#include <vector>

class QTabWidget;
class QTableView;
class QWidget;

namespace twrt::test {

// Makes the window that holds `w` the active one, so that the focus goes where the keys send it.
void Activate(QWidget& w);

// Presses Tab (Shift+Tab where `forward` is false) on the focused widget; the widget that has the focus then.
QWidget* PressTab(bool forward = true);

// The controls of the window that Tab is to reach: shown, enabled and taking the focus by Tab; of radio buttons
// checked one at a time, the checked one (any while none is); a control that passes its focus on counts as the
// one it passes it to. A scroll pane is none: nothing there would show the focus.
std::vector<QWidget*> TabStops(const QWidget& window);

// What is wrong with going round the window by Tab from `first`, and back by Shift+Tab: the focus comes back to
// `first` after reaching each of TabStops(window) once, and Shift+Tab reaches them in the opposite order. Empty
// when all is well.
std::vector<std::string> TabRoundFaults(QWidget& window, QWidget& first);

// What is wrong with the keys of a grid with rows: from every shown cell of its first and last row, Tab gives the
// focus to `after` and Shift+Tab to `before`, the current cell staying; in the grid the arrow keys, Home/End (with
// Ctrl for the rows) and Page Up/Down move the current cell. Empty when all is well.
std::vector<std::string> GridKeyFaults(QTableView& grid, QWidget& before, QWidget& after);

// What is wrong with the keys of the pages in `window`: from a control on the page and from `outside` (a control
// beside the pages), Ctrl+Tab and Ctrl+PageDown turn to the next page, Ctrl+Shift+Tab and Ctrl+PageUp to the previous
// one, round. Empty when all is well.
std::vector<std::string> PageKeyFaults(QWidget& window, QTabWidget& pages, QWidget& outside);

// A control's object name, or its class where it has none.
std::string NameOf(const QWidget* w);

}  // namespace twrt::test
