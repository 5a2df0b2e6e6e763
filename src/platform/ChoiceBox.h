#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

class QMessageBox;
class QWidget;

namespace twrt {

// The box of Qt's dialogs for Dialogs::choose: `text` above the buttons btnChoice0, btnChoice1, … captioned with
// `choices` in their order; the button of `fallback` is the default one and the one of Esc.
std::unique_ptr<QMessageBox> NewChoiceBox(QWidget* parent, MsgType type, const std::string& text,
                                          const std::vector<std::string>& choices, std::size_t fallback,
                                          const std::string& caption);
// The index of the button that closed the box; `fallback` when none did.
std::size_t ChoiceBoxAnswer(const QMessageBox& box, std::size_t fallback);

}  // namespace twrt
