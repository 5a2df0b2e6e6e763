#pragma once
#include <QDialog>
#include <QPushButton>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "autovote/FormDateInput.h"
#include "frame/RightEdit.h"

namespace twrt::test {

// Answers the date dialog from a script: types the scripted texts into its edits and presses OK, or presses
// Cancel. Every dialog's preset is recorded. A dialog without a scripted answer is cancelled and counts as
// unanswered. Installed for its lifetime.
class ScriptedDateInput {
 public:
  using Texts = std::array<std::string, 3>;  // year, month, day as typed

  ScriptedDateInput() {
    SetDateInputAnswer([this](TfrmDateInput& d) { return answer(d); });
  }
  ~ScriptedDateInput() { SetDateInputAnswer(nullptr); }
  ScriptedDateInput(const ScriptedDateInput&) = delete;
  ScriptedDateInput& operator=(const ScriptedDateInput&) = delete;

  void date(std::string year, std::string month, std::string day) {
    script.push_back(Texts{std::move(year), std::move(month), std::move(day)});
  }
  void cancel() { script.push_back(std::nullopt); }

  std::deque<std::optional<Texts>> script;
  std::vector<Texts> presets;  // the edits of each dialog as it was shown
  int unanswered = 0;

 private:
  int answer(TfrmDateInput& d) {
    presets.push_back(Texts{d.edtYY->text().toStdString(), d.edtMM->text().toStdString(),
                            d.edtDD->text().toStdString()});
    std::optional<Texts> next;
    if (script.empty())
      ++unanswered;
    else {
      next = script.front();
      script.pop_front();
    }
    if (!next) {
      d.btnCancel->click();
      return d.result();
    }
    d.edtYY->setText(QString::fromStdString((*next)[0]));
    d.edtMM->setText(QString::fromStdString((*next)[1]));
    d.edtDD->setText(QString::fromStdString((*next)[2]));
    d.btnOK->click();
    return d.result();
  }
};

}  // namespace twrt::test
