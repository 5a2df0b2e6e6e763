/*
 * Walks the widget tree of a shown window and measures, with the current style and fonts, whether
 * texts fit and controls keep apart. LayoutFaults checks the window itself, then Walk goes down
 * through the visible children, hands them to CheckControl, which picks the text checks by class,
 * and compares their rectangles with those of parent and siblings. The checks append their
 * findings to one list, so an empty list means no fault was found. OutOfSight, CutByViewport and
 * WhollyInSight instead map controls into an outer widget's coordinates and clip them there. The
 * window has to be shown first, since invisible children are skipped.
 */
#include "support/LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "frame/RightEdit.h"

namespace twrt::test {

namespace {

// Recurses upwards until a widget has an object name or no parent, so an unnamed label in an
// unnamed frame of "main" is called main, then the two class names in angle brackets, joined by
// slashes.
std::string NameOf(const QWidget* w) {
  std::string name = w->objectName().toStdString();
  if (name.empty()) name = std::string("<") + w->metaObject()->className() + ">";
  // An unnamed control is known by its parent.
  if (w->objectName().isEmpty() && w->parentWidget())
    name = NameOf(w->parentWidget()) + "/" + name;
  return name;
}

std::string Str(const QString& s) { return s.toStdString(); }

std::string Rect(const QRect& r) {
  return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height()) + ")";
}

// Controls whose children are their own parts, not controls a window lays out.
bool Composite(const QWidget* w) {
  // Item views and text edits are scroll areas in Qt's class tree too and count here, while a
  // plain QScrollArea holds controls the window lays out and has to be walked.
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QScrollArea*>(w)) ||
         qobject_cast<const QTabBar*>(w) || qobject_cast<const QMenuBar*>(w) || qobject_cast<const QToolBar*>(w) ||
         qobject_cast<const QLineEdit*>(w);
}

// A child that is a window has its geometry in screen coordinates, so it can't be compared with
// siblings. The others are helper widgets that may lie over controls by design.
bool Ignored(const QWidget* w) {
  return w->isWindow() || qobject_cast<const QMenu*>(w) || qobject_cast<const QRubberBand*>(w) ||
         qobject_cast<const QSizeGrip*>(w) || qobject_cast<const QFocusFrame*>(w) ||
         qobject_cast<const QScrollBar*>(w);
}

bool Picture(const QWidget* w) {
  auto* l = qobject_cast<const QLabel*>(w);
  return l && !l->pixmap().isNull();
}

bool BlankLabel(const QWidget* w) {
  auto* l = qobject_cast<const QLabel*>(w);
  return l && l->text().isEmpty() && l->pixmap().isNull();
}

// A text's extent as the control draws it on one or more lines.
QSize TextSize(const QFontMetrics& fm, const QString& text, bool mnemonic) {
  // With the mnemonic flag the ampersand that marks a shortcut takes no width, so "&Open" measures
  // as "Open".
  return fm.size(mnemonic ? Qt::TextShowMnemonic : 0, text);
}

void CheckLabel(const QLabel& l, std::vector<std::string>& out) {
  // A word-wrapped label is left out because the height it needs depends on the width it is given.
  if (!l.pixmap().isNull() || l.wordWrap() || l.text().isEmpty()) return;
  QString text = l.text();
  // Tags would be measured as if they were drawn, so rich text goes through a document first and
  // only its plain text is measured.
  if (l.textFormat() == Qt::RichText || (l.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
    QTextDocument doc;
    doc.setDefaultFont(l.font());
    doc.setHtml(text);
    text = doc.toPlainText();
  }
  // Room is what the margin on all four sides and the indent leave: contents 100 wide with margin
  // 2 and indent 6 give 100 - 4 - 6 = 90.
  QRect room = l.contentsRect().adjusted(l.margin(), l.margin(), -l.margin(), -l.margin());
  int indent = l.indent();
  // QLabel takes half the width of an x when the indent is negative and it has a frame, so the
  // same is taken off here.
  if (indent < 0 && l.frameWidth() > 0) indent = l.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
  if (indent > 0) room.setWidth(room.width() - indent);
  // Only a label with a buddy turns an ampersand into a shortcut; in others it is drawn and counts
  // towards the width.
  const QSize need = TextSize(l.fontMetrics(), text, l.buddy() != nullptr);
  if (need.width() > room.width() || need.height() > room.height())
    out.push_back(NameOf(&l) + ": text \"" + Str(text) + "\" needs " + std::to_string(need.width()) + "x" +
                  std::to_string(need.height()) + ", has " + std::to_string(room.width()) + "x" +
                  std::to_string(room.height()));
}

void CheckButton(const QAbstractButton& b, std::vector<std::string>& out) {
  if (b.text().isEmpty()) return;
  QStyleOptionButton opt;
  opt.initFrom(&b);
  opt.text = b.text();
  opt.icon = b.icon();
  opt.iconSize = b.iconSize();
  // The class decides which part of the style holds the caption. Other kinds, such as QToolButton,
  // return below without a check.
  QStyle::SubElement part = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(&b))
    part = QStyle::SE_CheckBoxContents;
  else if (qobject_cast<const QRadioButton*>(&b))
    part = QStyle::SE_RadioButtonContents;
  else if (!qobject_cast<const QPushButton*>(&b))
    return;
  QRect room = b.style()->subElementRect(part, &opt, &b);
  if (part == QStyle::SE_PushButtonContents) {
    // The text keeps clear of the bevel by the button margin.
    const int m = b.style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, &b) / 2;
    room.adjust(m, 0, -m, 0);
  }
  QSize need = TextSize(b.fontMetrics(), b.text(), true);
  // An icon adds its width and a gap of 4: a text of 60 beside an icon 16 wide needs 80.
  if (!b.icon().isNull()) need.rwidth() += b.iconSize().width() + 4;
  if (need.width() > room.width() || need.height() > room.height())
    out.push_back(NameOf(&b) + ": text \"" + Str(b.text()) + "\" needs " + std::to_string(need.width()) + "x" +
                  std::to_string(need.height()) + ", has " + std::to_string(room.width()) + "x" +
                  std::to_string(room.height()));
}

void CheckGroupTitle(const QGroupBox& g, std::vector<std::string>& out) {
  if (g.title().isEmpty()) return;
  QStyleOptionGroupBox opt;
  opt.initFrom(&g);
  opt.text = g.title();
  opt.lineWidth = 1;
  opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  // A check box shifts the title, so the style has to know of it to place the label where it is
  // drawn.
  if (g.isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
  const QRect label = g.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &g);
  const int need = g.fontMetrics().horizontalAdvance(g.title());
  if (label.right() > g.rect().right() || label.width() < need || label.left() < 0)
    out.push_back(NameOf(&g) + ": title \"" + Str(g.title()) + "\" cut at " + Rect(label) + " in width " +
                  std::to_string(g.width()));
}

// The text area of an edit.
QRect EditContents(const QLineEdit& e) {
  QStyleOptionFrame opt;
  opt.initFrom(&e);
  opt.rect = e.rect();
  // Without a frame the line width is 0, or the style would take off a border that is not there.
  opt.lineWidth = e.hasFrame() ? e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &e) : 0;
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  opt.features = QStyleOptionFrame::None;
  return e.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &e);
}

// The width an edit gives its text.
int EditRoom(const QLineEdit& e) {
  // Contents 100 wide with text margins of 3 on each side give 100 - 6 - 4 - 1 = 89.
  const QMargins tm = e.textMargins();
  // The edit keeps two pixels of its own on either side, and one for the cursor.
  return EditContents(e).width() - tm.left() - tm.right() - 2 * 2 - 1;
}

void CheckEdit(const QLineEdit& e, std::vector<std::string>& out) {
  const QString widest = WidestValue(e);
  // An edit without a widest value is skipped altogether, the height check below included.
  if (widest.isEmpty()) return;
  const QRect contents = EditContents(e);
  const QMargins tm = e.textMargins();
  const int room = EditRoom(e);
  const int need = e.fontMetrics().horizontalAdvance(widest);
  if (need > room)
    out.push_back(NameOf(&e) + ": value \"" + Str(widest) + "\" needs " + std::to_string(need) + ", has " +
                  std::to_string(room));
  if (e.fontMetrics().height() > contents.height() - tm.top() - tm.bottom())
    out.push_back(NameOf(&e) + ": too low for its font (" + std::to_string(contents.height()) + ")");
}

void CheckCombo(const QComboBox& c, std::vector<std::string>& out) {
  QStyleOptionComboBox opt;
  opt.initFrom(&c);
  opt.editable = c.isEditable();
  opt.frame = c.hasFrame();
  opt.subControls = QStyle::SC_All;
  const QRect field = c.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &c);
  for (int i = 0; i < c.count(); ++i) {
    const int need = c.fontMetrics().horizontalAdvance(c.itemText(i));
    if (need > field.width()) {
      out.push_back(NameOf(&c) + ": item \"" + Str(c.itemText(i)) + "\" needs " + std::to_string(need) + ", has " +
                    std::to_string(field.width()));
      // The first item that is too wide ends the check, so a list box gives one line at most and
      // later items show up only once this one fits.
      return;
    }
  }
}

void CheckHeader(const QAbstractItemView& v, const QHeaderView& h, std::vector<std::string>& out) {
  if (!h.isVisible() || !v.model()) return;
  const int margin = h.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &h);
  const QFontMetrics fm(h.font());
  for (int i = 0; i < h.count(); ++i) {
    if (h.isSectionHidden(i)) continue;
    const QString title = v.model()->headerData(i, h.orientation(), Qt::DisplayRole).toString();
    const int need = fm.horizontalAdvance(title) + 2 * margin;
    // Section sizes of a vertical header are heights, so the text width is compared for a
    // horizontal one only.
    if (h.orientation() == Qt::Horizontal && need > h.sectionSize(i))
      out.push_back(NameOf(&v) + ": column title \"" + Str(title) + "\" needs " + std::to_string(need) + ", has " +
                    std::to_string(h.sectionSize(i)));
  }
}

// Cells that hold data: their text fits the column (the first rows are enough to show a cut).
void CheckCells(const QTableView& t, std::vector<std::string>& out) {
  const QAbstractItemModel* m = t.model();
  if (!m) return;
  // The margin lies on both sides of the text: with a style value of 2 it is 3, and a text of 50
  // needs 56.
  const int margin = t.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &t) + 1;
  const int rows = std::min(m->rowCount(), 200);
  for (int c = 0; c < m->columnCount(); ++c) {
    if (t.isColumnHidden(c)) continue;
    for (int r = 0; r < rows; ++r) {
      const QString text = m->index(r, c).data(Qt::DisplayRole).toString();
      QFont f = t.font();
      // A font the model gives for a cell replaces the table's, so a bold cell is measured with
      // its greater width.
      if (QVariant v = m->index(r, c).data(Qt::FontRole); v.isValid()) f = v.value<QFont>();
      const int need = QFontMetrics(f).horizontalAdvance(text) + 2 * margin;
      if (need > t.columnWidth(c)) {
        out.push_back(NameOf(&t) + ": cell " + std::to_string(r) + "," + std::to_string(c) + " \"" + Str(text) +
                      "\" needs " + std::to_string(need) + ", has " + std::to_string(t.columnWidth(c)));
        // Leaves the rows only, so each column can report its first cut cell.
        break;
      }
    }
  }
}

// A tab partly outside the bar is a fault as well, so a bar that has to scroll to show its tabs is
// reported.
void CheckTabs(const QTabBar& bar, std::vector<std::string>& out) {
  for (int i = 0; i < bar.count(); ++i)
    if (bar.isTabVisible(i) && !bar.rect().contains(bar.tabRect(i)))
      out.push_back(NameOf(&bar) + ": tab \"" + Str(bar.tabText(i)) + "\" outside its bar at " + Rect(bar.tabRect(i)));
}

// A control standing on a button's caption covers only its blanks.
void CheckOnCaption(const QAbstractButton& b, const QWidget& on, std::vector<std::string>& out) {
  QStyleOptionButton opt;
  opt.initFrom(&b);
  opt.text = b.text();
  const bool radio = qobject_cast<const QRadioButton*>(&b);
  const QRect contents = b.style()->subElementRect(
      radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, &b);
  const QFontMetrics& fm = b.fontMetrics();
  const QString text = b.text();
  for (int i = 0; i < text.size(); ++i) {
    if (text[i].isSpace()) continue;
    // Both ends are measured from the start of the text rather than by adding single characters,
    // which keeps kerning in the result.
    const int x0 = contents.left() + fm.horizontalAdvance(text.left(i));
    const int x1 = contents.left() + fm.horizontalAdvance(text.left(i + 1));
    // The child's geometry is in the button's coordinates, like the caption. A character at 20 to
    // 28 is clear of a control that starts at 28 and covered by one that spans 27. Only the
    // horizontal span is compared.
    if (on.geometry().left() < x1 && on.geometry().right() >= x0) {
      out.push_back(NameOf(&on) + " " + Rect(on.geometry()) + " covers \"" + Str(QString(text[i])) + "\" of " +
                    NameOf(&b) + " at " + std::to_string(x0) + "-" + std::to_string(x1));
      return;
    }
  }
}

void CheckControl(const QWidget& w, std::vector<std::string>& out) {
  if (auto* l = qobject_cast<const QLabel*>(&w)) CheckLabel(*l, out);
  if (auto* b = qobject_cast<const QAbstractButton*>(&w)) CheckButton(*b, out);
  if (auto* g = qobject_cast<const QGroupBox*>(&w)) CheckGroupTitle(*g, out);
  if (auto* e = qobject_cast<const QLineEdit*>(&w)) CheckEdit(*e, out);
  if (auto* c = qobject_cast<const QComboBox*>(&w)) CheckCombo(*c, out);
  if (auto* t = qobject_cast<const QTableView*>(&w)) {
    CheckHeader(*t, *t->horizontalHeader(), out);
    CheckCells(*t, out);
  }
  if (auto* tw = qobject_cast<const QTabWidget*>(&w)) CheckTabs(*tw->tabBar(), out);
}

void Walk(const QWidget& parent, std::vector<std::string>& out) {
  std::vector<const QWidget*> kids;
  for (QObject* o : parent.children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || Ignored(w) || !w->isVisible()) continue;
    kids.push_back(w);
  }
  const QRect inside = parent.rect();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const QWidget& a = *kids[i];
    CheckControl(a, out);
    // The parent's rectangle is in the same coordinates as the child's geometry. The content of a
    // scroll area may be larger than its viewport, so a parent that is a viewport is let off.
    if (!inside.contains(a.geometry()) && !qobject_cast<const QScrollArea*>(parent.parentWidget()))
      out.push_back(NameOf(&a) + " at " + Rect(a.geometry()) + " sticks out of " + NameOf(&parent) + " " +
                    Rect(inside));
    for (std::size_t j = i + 1; j < kids.size(); ++j) {
      const QWidget& b = *kids[j];
      if (Picture(&a) || Picture(&b)) continue;  // a picture is the backdrop of what stands on it
      if (qobject_cast<const QStatusBar*>(&parent) && (BlankLabel(&a) || BlankLabel(&b)))
        continue;  // an indicator may stand on an empty panel of a status bar
      // Controls that only touch are no fault: one at x 0 with width 100 ends at pixel 99, and a
      // neighbour at 100 does not intersect it.
      if (a.geometry().intersects(b.geometry()))
        out.push_back(NameOf(&a) + " " + Rect(a.geometry()) + " overlaps " + NameOf(&b) + " " + Rect(b.geometry()));
    }
    // A control may stand in a gap left in the caption of a check box or radio button, so it is
    // checked against the caption's characters too.
    if (auto* b = qobject_cast<const QAbstractButton*>(&parent); b && !qobject_cast<const QPushButton*>(b))
      CheckOnCaption(*b, a, out);
    if (!Composite(&a)) Walk(a, out);
    if (auto* s = qobject_cast<const QScrollArea*>(&a); s && s->widget()) Walk(*s->widget(), out);
  }
}

// Labels are not among these, so OutOfSight passes over captions, while CutByViewport adds them
// itself.
bool Input(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// A part of another control (the edit of a list box, the scroll buttons of a tab bar).
bool PartOfControl(const QWidget* w, const QWidget& top) {
  // The search stops below `top`, so `top` being composite does not make its controls count as
  // parts.
  for (const QWidget* p = w->parentWidget(); p && p != &top; p = p->parentWidget())
    if (Composite(p)) return true;
  return false;
}

}  // namespace

std::vector<std::string> OutOfSight(const QWidget& window, const QWidget& area) {
  std::vector<std::string> out;
  for (const QWidget* c : window.findChildren<QWidget*>()) {
    if (!c->isVisible() || !Input(c) || Ignored(c) || PartOfControl(c, window)) continue;
    // The outermost scroll area around the control is what has to be seen.
    const QWidget* shown = c;
    // Runs on to `area` without stopping at the first match, so with nested scroll areas the
    // outermost one wins.
    for (const QWidget* p = c->parentWidget(); p && p != &area; p = p->parentWidget())
      if (qobject_cast<const QScrollArea*>(p)) shown = p;
    // mapTo needs `area` to be an ancestor; the result is the full rectangle in the coordinates of
    // `area`, before any clipping.
    const QRect whole(shown->mapTo(&area, QPoint(0, 0)), shown->size());
    QRect seen = whole & area.rect();
    for (const QWidget* p = shown->parentWidget(); p && p != &area; p = p->parentWidget())
      seen &= QRect(p->mapTo(&area, QPoint(0, 0)), p->size());
    // Clipping can only shrink the rectangle, so any difference means a part is hidden. In an area
    // 100 wide, a control at x 90 with width 20 is seen 10 wide and reported.
    if (seen != whole)
      out.push_back(NameOf(c) + (shown != c ? " in " + NameOf(shown) : std::string()) + " at " + Rect(whole) +
                    " is seen only at " + Rect(seen) + " of " + NameOf(&area) + " " + Rect(area.rect()));
  }
  return out;
}

std::vector<std::string> CutByViewport(const QScrollArea& pane) {
  std::vector<std::string> out;
  if (!pane.widget()) return out;
  const QRect seen = pane.viewport()->rect();
  for (const QWidget* c : pane.widget()->findChildren<QWidget*>()) {
    if (!c->isVisible() || !(Input(c) || qobject_cast<const QLabel*>(c)) || PartOfControl(c, *pane.widget()))
      continue;
    const QRect at(c->mapTo(pane.viewport(), QPoint(0, 0)), c->size());
    // A control wholly outside is reached by scrolling and is no fault. With a viewport 100 high,
    // a label 20 high at y 90 is cut, while one at y 100 is not reported.
    if (seen.intersects(at) && !seen.contains(at))
      out.push_back(NameOf(c) + " at " + Rect(at) + " is cut by the viewport " + Rect(seen) + " of " + NameOf(&pane));
  }
  return out;
}

bool WhollyInSight(const QWidget& control, const QWidget& area) {
  if (!control.isVisible()) return false;
  const QRect whole(control.mapTo(&area, QPoint(0, 0)), control.size());
  QRect seen = whole & area.rect();
  // Unlike OutOfSight, this does not put a scroll area in the control's place, so a control
  // scrolled out of its viewport is not in sight.
  for (const QWidget* p = control.parentWidget(); p && p != &area; p = p->parentWidget())
    seen &= QRect(p->mapTo(&area, QPoint(0, 0)), p->size());
  return seen == whole;
}

std::vector<std::string> LayoutFaults(QWidget& window) {
  std::vector<std::string> out;
  // Walk checks children only, so the window's own text or tabs need this call.
  CheckControl(window, out);
  Walk(window, out);
  return out;
}

std::string Joined(const std::vector<std::string>& faults) {
  std::string s;
  for (const std::string& f : faults) s += f + "\n";
  return s;
}

int ExcessWidth(const QLineEdit& edit) {
  // A room of 89 and a widest value of 80 give 9. Without a widest value the whole room is
  // returned.
  return EditRoom(edit) - edit.fontMetrics().horizontalAdvance(WidestValue(edit));
}

int VisibleRows(const QWidget& view, int rowHeight) {
  auto* v = qobject_cast<const QAbstractScrollArea*>(&view);
  // A scroll area's own height includes frame, headers and scroll bars, so its viewport is
  // measured instead.
  const int h = v ? v->viewport()->height() : view.height();
  // The division drops a row seen in part: 205 high with rows of 20 gives 10. A row height of 0 or
  // less gives 0.
  return rowHeight > 0 ? h / rowHeight : 0;
}

}  // namespace twrt::test
