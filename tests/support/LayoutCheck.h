#pragma once
// Checks of a shown window against the metrics of its fonts: no two visible sibling controls overlap, no
// control sticks out of its parent, and every caption, button text, list item, column title, cell and the
// widest value of every edit fits its control.
#include <string>
#include <vector>

class QLineEdit;
class QScrollArea;
class QWidget;

namespace twrt::test {

// One line per fault, naming the controls by object name (or class) and their place.
std::vector<std::string> LayoutFaults(QWidget& window);

// Every visible button, edit, check box and list box of the window that does not lie wholly in the visible part
// of `area` (an ancestor of the window, such as the main window's child area), clipped by the controls around
// it. A control inside a scroll area counts as seen when that scroll area is.
std::vector<std::string> OutOfSight(const QWidget& window, const QWidget& area);

// Every visible button, edit, list box and caption inside the scroll area that the edge of its viewport cuts
// (seen in part only), where the scroll area shows its content from the top.
std::vector<std::string> CutByViewport(const QScrollArea& pane);

// Whether the control lies wholly in the visible part of `area` (an ancestor), clipped by every widget around it,
// the viewports of scroll areas included.
bool WhollyInSight(const QWidget& control, const QWidget& area);

// The faults joined one a line, for a failure message.
std::string Joined(const std::vector<std::string>& faults);

// The room an edit has beyond its widest value (negative when the value is cut).
int ExcessWidth(const QLineEdit& edit);

// The number of whole rows of the given height the view's viewport shows.
int VisibleRows(const QWidget& view, int rowHeight);

}  // namespace twrt::test
