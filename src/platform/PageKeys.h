#pragma once

class QTabWidget;

namespace twrt {

// The keys of a window's pages: Ctrl+Tab and Ctrl+PageDown turn to the next page, Ctrl+Shift+Tab and Ctrl+PageUp
// to the previous one (round, past pages that are hidden or disabled), wherever the focus is in the window, also in
// a dialog owned by a window of the MDI area (which would otherwise take Ctrl+Tab to change its child window).
// Called where each page control is made, once it is in its window.
void PageKeys(QTabWidget& pages);

}  // namespace twrt
