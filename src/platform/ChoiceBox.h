#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QRect>
#include <QString>
#include <utility>

#include "platform/Dialogs.h"

class QDialog;
class QWidget;

namespace twrt {

// The box of Qt's dialogs for Dialogs::choose: `text` above the buttons btnChoice0, btnChoice1, … captioned with
// `choices` in their order; the button of `fallback` is the default one and the one of Esc.
std::unique_ptr<QMessageBox> NewChoiceBox(QWidget* parent, MsgType type, const std::string& text,
                                          const std::vector<std::string>& choices, std::size_t fallback,
                                          const std::string& caption);
// The index of the button that closed the box; `fallback` when none did.
std::size_t ChoiceBoxAnswer(const QMessageBox& box, std::size_t fallback);

// The icon and the window title of a box of `type` (`caption` when it is given).
std::pair<QMessageBox::Icon, QString> boxLook(MsgType type, const std::string& caption);

// The dialog of Qt's dialogs for Dialogs::chooseEach, sized and placed within `area` (the screen's available
// area): lblText, the table tblChoices (the items' fields, then each item's choice; rows selected together),
// edtDetail (every field of the current item, wrapped), a button btnSet0, btnSet1, … for each choice that gives
// it to the selected rows, btnSelectAll, and btnOK (the default). Esc or closing gives every item the fallback.
std::unique_ptr<QDialog> NewChoiceList(QWidget* parent, MsgType type, const ChoiceList& list, const QRect& area);
// The choice of each item: as set when the dialog was accepted, otherwise the fallback for all.
std::vector<std::size_t> ChoiceListAnswer(const QDialog& dialog, const ChoiceList& list);

}  // namespace twrt
