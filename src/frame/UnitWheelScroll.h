#pragma once

class QScrollArea;

namespace twrt {

// Makes the mouse wheel scroll the pane over any of its controls: a list box or number box inside it takes the
// wheel only while it has the focus (the wheel does not focus it), so a turn of the wheel never changes a value
// the pointer happens to be over.
void ScrollByWheel(QScrollArea& pane);

}  // namespace twrt
