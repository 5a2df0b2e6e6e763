#pragma once
#include <initializer_list>

class QWidget;

namespace twrt {

// Whether the control can have the keyboard's focus where the user sees it: shown, enabled and reached by Tab.
bool TakesFocus(const QWidget* control);

// Keeps the keyboard's focus in `window` on a control that shows it while its controls are disabled around a piece
// of work. When the control that has the focus is disabled or hidden, the focus goes to the first of `whileWorking`
// that can take it (else where the toolkit moved it, or nowhere while the whole window is disabled), and back to
// that control as soon as it can take the focus again, unless the user has moved the focus on meanwhile. Calling it
// again for the same window adds to `whileWorking`.
void KeepFocus(QWidget& window, std::initializer_list<QWidget*> whileWorking = {});

}  // namespace twrt
