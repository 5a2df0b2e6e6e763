/*
 * Lets the user tick racecourses within a betting area and stores them as one string of
 * two-character codes in AutoHandleJoken->JoList. A fixed table of three course groups drives
 * everything: the check boxes, the codes of an area and which group boxes are shown. SetTohyoArea
 * sets area_ and the starting ticks; on OK, CheckSelection must find a ticked course of that area
 * before StoreJoList writes the list. Ticks outside the area stay in their hidden boxes but never
 * reach the result.
 */
#include "autovote/FormFukusuJoSentaku.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitFormUtility.h"
#include "frame/UnitGeneral.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"

using twrt::qstr;

namespace {

struct Course {
  const char* code;
  const char* name;
};

// The index must be 0 to 2, as it is not tested here. Each code must be two characters long,
// because SetTohyoArea cuts the stored list into pairs.
const std::vector<Course>& groupCourses(int group) {
  static const std::vector<Course> groups[3] = {
      {{"01", "札幌"},
       {"02", "函館"},
       {"03", "福島"},
       {"04", "新潟"},
       {"05", "東京"},
       {"06", "中山"},
       {"07", "中京"},
       {"08", "京都"},
       {"09", "阪神"},
       {"10", "小倉"}},
      {{"42", "浦和"}, {"43", "船橋"}, {"44", "大井"}, {"45", "川崎"}},
      {{"30", "門別"},
       {"35", "盛岡"},
       {"36", "水沢"},
       {"46", "金沢"},
       {"47", "笠松"},
       {"48", "名古屋"},
       {"50", "園田"},
       {"51", "姫路"},
       {"54", "高知"},
       {"55", "佐賀"},
       {"83", "帯広ば"}},
  };
  return groups[group];
}

constexpr const char* kGroupTitles[3] = {"中央", "南関東", "南関東以外の地方"};

// The groups of an area.
std::vector<int> areaGroups(int area) {
  // Area 1 is areas 2 and 3 together; an unknown area has no groups, so nothing is shown and no
  // course can be chosen.
  switch (area) {
    case 0: return {0};
    case 1: return {1, 2};
    case 2: return {1};
    case 3: return {2};
    default: return {};
  }
}

}  // namespace

// Built once from the course table on the first call; a group outside 0 to 2 throws through at().
const std::vector<std::string>& TfrmFukusuJoSentaku::GroupCodes(int group) {
  static const std::array<std::vector<std::string>, 3> all = [] {
    std::array<std::vector<std::string>, 3> c;
    for (int g = 0; g < 3; ++g)
      for (const Course& course : groupCourses(g)) c[static_cast<std::size_t>(g)].push_back(course.code);
    return c;
  }();
  return all.at(static_cast<std::size_t>(group));
}

std::vector<std::string> TfrmFukusuJoSentaku::AreaCodes(int area) {
  std::vector<std::string> codes;
  for (int g : areaGroups(area)) {
    const auto& c = GroupCodes(g);
    codes.insert(codes.end(), c.begin(), c.end());
  }
  // Joining groups 1 and 2 puts 42 to 45 before 30, so the codes are sorted; with equal lengths,
  // text order is also number order.
  std::sort(codes.begin(), codes.end());
  return codes;
}

TfrmFukusuJoSentaku::TfrmFukusuJoSentaku(QWidget* owner) : QDialog(owner) {
  setObjectName("frmFukusuJoSentaku");
  setWindowTitle(qstr(kCaption));
  setModal(true);
  auto* root = new QVBoxLayout(this);
  for (int g = 0; g < 3; ++g) {
    auto* box = new QGroupBox(qstr(kGroupTitles[g]), this);
    box->setObjectName(QString("grpJo%1").arg(g + 1));
    auto* grid = new QGridLayout(box);
    int i = 0;
    for (const Course& course : groupCourses(g)) {
      auto* chk = new QCheckBox(qstr(course.name), box);
      chk->setObjectName(QString("chkFukusuJo") + course.code);
      // Six boxes to a row: the seventh course (i = 6) starts the second row.
      grid->addWidget(chk, i / 6, i % 6);
      boxes_[course.code] = chk;
      ++i;
    }
    grpJo[static_cast<std::size_t>(g)] = box;
    root->addWidget(box);
  }
  root->addStretch();
  root->addLayout(twrt::okCancelButtons(this, btnOK, btnCancel));
  twrt::ConnectHandler(btnOK, &QPushButton::clicked, this, &TfrmFukusuJoSentaku::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because ShowGroups needs all three group boxes to exist.
  FormCreate();
}

void TfrmFukusuJoSentaku::FormCreate() {
  resize(440, 224);
  ShowGroups();
}

QCheckBox* TfrmFukusuJoSentaku::Box(const std::string& code) const {
  const auto it = boxes_.find(code);
  return it == boxes_.end() ? nullptr : it->second;
}

void TfrmFukusuJoSentaku::ShowGroups() {
  const std::vector<int> shown = areaGroups(area_);
  for (int g = 0; g < 3; ++g)
    grpJo[static_cast<std::size_t>(g)]->setVisible(std::find(shown.begin(), shown.end(), g) != shown.end());
}

// Clears every box first, so ticks from an earlier area don't remain. Everything in the area is
// ticked when there are no settings, when the stored list holds no full code, or when the settings
// belong to another area.
void TfrmFukusuJoSentaku::SetTohyoArea(int area) {
  for (auto& [code, box] : boxes_) box->setChecked(false);
  area_ = area;
  const std::string list = AutoHandleJoken ? AutoHandleJoken->JoList : std::string();
  bool all = list.size() < 2;
  if (!all) {
    // "0105" ticks 01 and 05; an odd last character is ignored, and so is a code without a box.
    for (std::size_t i = 0; i + 2 <= list.size(); i += 2)
      if (QCheckBox* box = Box(list.substr(i, 2))) box->setChecked(true);
  }
  ShowGroups();
  if (AutoHandleJoken && AutoHandleJoken->TohyoArea != area) all = true;
  if (all)
    for (const std::string& code : AreaCodes(area))
      if (QCheckBox* box = Box(code)) box->setChecked(true);
}

// Follows the sorted area codes, not the order of clicking: ticking 05 and then 01 still gives
// "0105".
std::string TfrmFukusuJoSentaku::CheckedCodes() const {
  std::string codes;
  for (const std::string& code : AreaCodes(area_))
    if (QCheckBox* box = Box(code); box && box->isChecked()) codes += code;
  return codes;
}

int TfrmFukusuJoSentaku::CheckSelection() {
  if (!CheckedCodes().empty()) return rc::Ok;
  twrt::dialogs().message(twrt::MsgType::Warning, "どれか１つはチェックをしてください。");
  return rc::Invalid;
}

void TfrmFukusuJoSentaku::StoreJoList() {
  if (!AutoHandleJoken) return;
  // The reset goes before the assignment so that the new list is what remains in JoList.
  AutoHandleJoken->ResetJoList();
  AutoHandleJoken->JoList = CheckedCodes();
}

void TfrmFukusuJoSentaku::UncheckAll() {
  for (auto& [code, box] : boxes_) box->setChecked(false);
}

void TfrmFukusuJoSentaku::CheckGroup(int group) {
  UncheckAll();
  // Box needs no null test here, since the constructor made a box for every code in the same
  // table.
  for (const std::string& code : GroupCodes(group)) Box(code)->setChecked(true);
}

void TfrmFukusuJoSentaku::CheckAllJRA() { CheckGroup(0); }
void TfrmFukusuJoSentaku::CheckAllNankan() { CheckGroup(1); }
void TfrmFukusuJoSentaku::CheckAllNotNankan() { CheckGroup(2); }

void TfrmFukusuJoSentaku::btnOKClick() {
  if (ErrorLog) ErrorLog->AddTagLog(kCaption, "「OK」ボタン");
  // Disabled while the selection is checked and stored, so a second click can't start the same
  // work again.
  btnOK->setEnabled(false);
  int r = rc::Ok;
  {
    twrt::BusyCursor busy;
    r = CheckSelection();
    if (r == rc::Ok) StoreJoList();
  }
  btnOK->setEnabled(true);
  // After a failed check the dialog stays open with its ticks, so the user can correct the
  // selection.
  if (r == rc::Ok) accept();
}
