#pragma once
// Checks of a shown window against the metrics of its fonts: no two visible sibling controls overlap, no
// control sticks out of its parent, and every caption, button text, list item, column title, cell and the
// widest value of every edit fits its control.
#include <string>
#include <vector>

class QLineEdit;
class QWidget;

namespace twrt::test {

// One line per fault, naming the controls by object name (or class) and their place.
std::vector<std::string> LayoutFaults(QWidget& window);

// The faults joined one a line, for a failure message.
std::string Joined(const std::vector<std::string>& faults);

// The room an edit has beyond its widest value (negative when the value is cut).
int ExcessWidth(const QLineEdit& edit);

// The number of whole rows of the given height the view's viewport shows.
int VisibleRows(const QWidget& view, int rowHeight);

}  // namespace twrt::test
