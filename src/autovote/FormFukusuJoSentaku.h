#pragma once
#include <QDialog>
#include <array>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;

// The racecourse dialog "競馬場　複数選択" of the automatic window: check boxes of the racecourses of the
// condition's area, in three groups (中央, 南関東, 南関東以外の地方). The marks are kept between showings;
// StoreJoList puts them into the shared condition record AutoHandleJoken.
class TfrmFukusuJoSentaku : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFukusuJoSentaku(QWidget* owner = nullptr);

  static constexpr const char* kCaption = "競馬場　複数選択";
  // The racecourse codes of a group (0 中央, 1 南関東, 2 南関東以外の地方), in code order.
  static const std::vector<std::string>& GroupCodes(int group);
  // The courses of an area (0 中央, 1 地方, 2 南関東, 3 南関東以外の地方), in code order.
  static std::vector<std::string> AreaCodes(int area);

  // Unchecks every box and keeps the area; then the racecourses of AutoHandleJoken are checked (every course
  // of the area when its list is shorter than one code, or when its area is another one), and only the
  // area's groups are shown.
  void SetTohyoArea(int area);
  int TohyoArea() const { return area_; }
  // At least one course of the area checked: 0, else the warning and -900.
  int CheckSelection();
  // The checked courses of the area, in code order, become the racecourses of AutoHandleJoken.
  void StoreJoList();
  // The codes checked among the area's courses.
  std::string CheckedCodes() const;
  void UncheckAll();
  void CheckAllJRA();
  void CheckAllNankan();
  void CheckAllNotNankan();

  // The box of a racecourse code (chkFukusuJo<code>), nullptr for a code without one.
  QCheckBox* Box(const std::string& code) const;

  std::array<QGroupBox*, 3> grpJo{};
  QPushButton* btnOK;
  QPushButton* btnCancel;

 public slots:
  void FormCreate();
  void btnOKClick();

 private:
  void CheckGroup(int group);
  void ShowGroups();

  std::map<std::string, QCheckBox*> boxes_;
  int area_ = 0;
};
