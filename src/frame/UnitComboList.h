#pragma once
#include <string>
#include <vector>

class QComboBox;

// The items of a drop-down list and the item chosen (-1: none), as the fills of the engine answer them.
struct TComboList {
  std::vector<std::string> Items;
  int ItemIndex = -1;

  // Empties the list; nothing chosen.
  void Clear() {
    Items.clear();
    ItemIndex = -1;
  }
};

namespace twrt {

// Puts the list into the box: its items replace the box's, and its chosen item becomes the box's. The
// box's change signals stay blocked meanwhile, as only a user's choice is a change.
void setComboList(QComboBox& box, const TComboList& list);

// Makes the box's drop-down list as wide as its widest item, now and whenever its items change, and gives the box
// its chosen item's whole text as its tip: a box narrower than its items still shows each of them whole.
void showItemsWhole(QComboBox& box);

}  // namespace twrt
