#pragma once

class QScrollArea;

namespace twrt {

// Makes the mouse wheel scroll the pane over any of its controls: a list box or number box inside it takes the
// wheel only while it has the focus (the wheel does not focus it), so a turn of the wheel never changes a value
// the pointer happens to be over.
void ScrollByWheel(QScrollArea& pane);

// Makes the pane no Tab stop of its own (nothing there would show the focus), while a control in it that gets the
// focus by the keyboard or from the program (not by the mouse) is scrolled into sight, in every pane around it.
void ScrollToFocus(QScrollArea& pane);

}  // namespace twrt
