#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/Dialogs.h"

class QDialog;
class QWidget;

namespace twrt {

// The login form of Qt's dialogs: `message` above the login id edtLoginId and the masked password
// edtPassword, with btnOK and btnCancel.
std::unique_ptr<QDialog> NewLoginForm(QWidget* parent, const std::string& title, const std::string& message);
// What a closed form answers: the texts typed (the login id without surrounding blanks) when it closed
// with OK, else nothing.
std::optional<LoginInput> LoginFormAnswer(const QDialog& form);

}  // namespace twrt
