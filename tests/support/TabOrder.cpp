#include "support/TabOrder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>

namespace twrt::test {

namespace {

std::string Names(const std::vector<QWidget*>& ws) {
  std::string out;
  for (const QWidget* w : ws) out += (out.empty() ? "" : ", ") + NameOf(w);
  return out;
}

bool Has(const std::vector<QWidget*>& ws, const QWidget* w) { return std::find(ws.begin(), ws.end(), w) != ws.end(); }

// The controls Tab (or Shift+Tab) reaches from the focused one until the focus comes back to it, a control is
// reached again, or the focus is lost; the last one reached ends the list.
std::vector<QWidget*> Round(QWidget& first, bool forward, std::size_t most) {
  first.setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> out{&first};
  for (std::size_t n = 0; n < most; ++n) {
    QWidget* w = PressTab(forward);
    const bool again = Has(out, w);
    out.push_back(w);
    if (!w || again) break;
  }
  return out;
}

// The buttons of which one at a time is checked, with `b`; empty when it is no such button.
std::vector<QAbstractButton*> ExclusiveSet(const QAbstractButton& b) {
  if (!b.isCheckable()) return {};
  if (const QButtonGroup* g = b.group()) {
    if (!g->exclusive()) return {};
    const QList<QAbstractButton*> buttons = g->buttons();
    return {buttons.begin(), buttons.end()};
  }
  if (!b.autoExclusive() || !b.parentWidget()) return {};
  std::vector<QAbstractButton*> out;
  for (QAbstractButton* s : b.parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
    if (s->autoExclusive() && s->isCheckable() && !s->group()) out.push_back(s);
  return out;
}

// Tab reaches one button of such a set, the checked one; every one while none is.
bool TabReachesButton(const QAbstractButton& b) {
  const std::vector<QAbstractButton*> set = ExclusiveSet(b);
  return b.isChecked() || std::none_of(set.begin(), set.end(), [](const QAbstractButton* s) { return s->isChecked(); });
}

std::string Cell(const QModelIndex& i) {
  return i.isValid() ? "(" + std::to_string(i.row()) + "," + std::to_string(i.column()) + ")" : "(none)";
}

}  // namespace

void Activate(QWidget& w) {
  QWidget* window = w.window();
  window->activateWindow();
  // Without an active window no key reaches a control: say so rather than fail later on focus. (A dialog counts as
  // active to the toolkit while its owner is, so the active window itself is waited for.)
  if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
    ADD_FAILURE() << "the window did not become active";
}

QWidget* PressTab(bool forward) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused) return nullptr;
  QTest::keyClick(focused, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
  return QApplication::focusWidget();
}

std::vector<QWidget*> TabStops(const QWidget& window) {
  std::vector<QWidget*> out;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->isWindow() || w->window() != window.window() || !w->isVisibleTo(&window) || !w->isEnabled()) continue;
    if (w->focusProxy() || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
    // A pane shows nothing where it has the focus: a stop there is a fault.
    if (qobject_cast<QScrollArea*>(w)) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !TabReachesButton(*b)) continue;
    out.push_back(w);
  }
  return out;
}

std::vector<std::string> TabRoundFaults(QWidget& window, QWidget& first) {
  Activate(window);
  const std::vector<QWidget*> stops = TabStops(window);
  std::vector<std::string> faults;
  const std::vector<QWidget*> ahead = Round(first, true, stops.size() + 2);
  const std::string order = "by Tab: " + Names(ahead);
  if (ahead.back() != &first) faults.push_back("the focus does not come back to " + NameOf(&first) + "; " + order);
  for (QWidget* w : stops)
    if (!Has(ahead, w)) faults.push_back("never reached: " + NameOf(w) + "; " + order);
  for (QWidget* w : ahead)
    if (w && !Has(stops, w)) faults.push_back("reached but no control of the window: " + NameOf(w) + "; " + order);
  if (!faults.empty()) return faults;
  std::vector<QWidget*> back = Round(first, false, stops.size() + 2);
  std::reverse(back.begin(), back.end());
  if (back != ahead) faults.push_back("by Shift+Tab the other way round: " + Names(back) + "; " + order);
  return faults;
}

std::vector<std::string> GridKeyFaults(QTableView& grid, QWidget& before, QWidget& after) {
  Activate(grid);
  std::vector<std::string> faults;
  QAbstractItemModel& model = *grid.model();
  const int rows = model.rowCount();
  std::vector<int> columns;  // the shown columns in the order they stand
  for (int v = 0; v < grid.horizontalHeader()->count(); ++v) {
    const int c = grid.horizontalHeader()->logicalIndex(v);
    if (!grid.isColumnHidden(c)) columns.push_back(c);
  }
  if (rows < 1 || columns.empty()) return {NameOf(&grid) + " has no row or no column shown"};

  auto focusAt = [&](int row, int column) {
    grid.setCurrentIndex(model.index(row, column));
    grid.setFocus(Qt::OtherFocusReason);
  };
  const std::string name = NameOf(&grid);
  for (int row : rows > 1 ? std::vector<int>{0, rows - 1} : std::vector<int>{0})
    for (int column : columns)
      for (bool forward : {true, false}) {
        focusAt(row, column);
        const QModelIndex at = grid.currentIndex();
        const std::string from = (forward ? "Tab in " : "Shift+Tab in ") + name + " at " + Cell(at);
        if (QApplication::focusWidget() != &grid) {
          faults.push_back(from + ": the grid takes no focus");
          continue;
        }
        QWidget* to = PressTab(forward);
        QWidget* expected = forward ? &after : &before;
        if (to != expected) faults.push_back(from + " gives the focus to " + NameOf(to) + ", not " + NameOf(expected));
        if (grid.currentIndex() != at)
          faults.push_back(from + " moves the current cell to " + Cell(grid.currentIndex()));
      }

  // Within the grid: each key from a cell to the cell it leads to.
  struct Move {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int fromRow, fromColumn, toRow, toColumn;  // columns as places among the shown ones
  };
  const int last = static_cast<int>(columns.size()) - 1;
  std::vector<Move> moves;
  if (rows > 1) {
    moves.push_back({"Down", Qt::Key_Down, {}, 0, 0, 1, 0});
    moves.push_back({"Up", Qt::Key_Up, {}, 1, 0, 0, 0});
    moves.push_back({"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 0, 0, rows - 1, last});
    moves.push_back({"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, rows - 1, last, 0, 0});
  }
  if (last > 0) {
    moves.push_back({"Right", Qt::Key_Right, {}, 0, 0, 0, 1});
    moves.push_back({"Left", Qt::Key_Left, {}, 0, 1, 0, 0});
    moves.push_back({"End", Qt::Key_End, {}, 0, 0, 0, last});
    moves.push_back({"Home", Qt::Key_Home, {}, 0, last, 0, 0});
  }
  for (const Move& m : moves) {
    focusAt(m.fromRow, columns[static_cast<std::size_t>(m.fromColumn)]);
    const QModelIndex from = grid.currentIndex();
    QTest::keyClick(&grid, m.key, m.modifiers);
    const QModelIndex to = model.index(m.toRow, columns[static_cast<std::size_t>(m.toColumn)]);
    if (grid.currentIndex() != to)
      faults.push_back(std::string(m.name) + " in " + name + " from " + Cell(from) + " leads to " +
                       Cell(grid.currentIndex()) + ", not " + Cell(to));
  }
  // Page Down and Page Up move by what the grid shows, at least a row.
  if (rows < 2) return faults;
  focusAt(0, columns.front());
  QTest::keyClick(&grid, Qt::Key_PageDown);
  if (grid.currentIndex().row() < 1)
    faults.push_back("Page Down in " + name + " stays at " + Cell(grid.currentIndex()));
  focusAt(rows - 1, columns.front());
  QTest::keyClick(&grid, Qt::Key_PageUp);
  if (grid.currentIndex().row() > rows - 2)
    faults.push_back("Page Up in " + name + " stays at " + Cell(grid.currentIndex()));
  return faults;
}

std::vector<std::string> PageKeyFaults(QWidget& window, QTabWidget& pages, QWidget& outside) {
  struct PageKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int step;
  };
  // Ctrl+Shift+Tab comes as Backtab from the window system, as Tab with Shift from some input methods.
  const PageKey keys[] = {
      {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
      {"Ctrl+PageDown", Qt::Key_PageDown, Qt::ControlModifier, 1},
      {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
      {"Ctrl+Shift+Tab as Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
      {"Ctrl+PageUp", Qt::Key_PageUp, Qt::ControlModifier, -1},
  };
  Activate(window);
  std::vector<std::string> faults;
  const int n = pages.count();
  for (const PageKey& k : keys)
    for (int at = 0; at < n; ++at)
      for (bool onPage : {true, false}) {
        pages.setCurrentIndex(at);
        const std::vector<QWidget*> onIt = TabStops(*pages.currentWidget());
        QWidget* focus = !onPage ? &outside : onIt.empty() ? pages.tabBar() : onIt.front();
        focus->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
        const int want = ((at + k.step) % n + n) % n;
        if (pages.currentIndex() != want)
          faults.push_back(std::string(k.name) + " from page " + std::to_string(at) + " with the focus on " +
                           NameOf(focus) + " leads to page " + std::to_string(pages.currentIndex()) + ", not " +
                           std::to_string(want));
      }
  return faults;
}

std::string NameOf(const QWidget* w) {
  if (!w) return "(nothing)";
  return w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString();
}

}  // namespace twrt::test
