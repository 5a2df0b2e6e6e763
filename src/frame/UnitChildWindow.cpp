/*
 * Links a working window to its MDI frame, usually with a scrolling TChildView between them, and
 * manages the frame's size. Two properties on the frame separate a size set by the program from
 * the one the user chose: SetPlacedGeometry writes them, Placed tests them and OwnChildSize reads
 * the result. Content sizes leave out the frame's borders and title, while frame sizes include
 * them.
 */
#include "frame/UnitChildWindow.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVariant>
#include <algorithm>

#include "frame/UnitFocusKeeper.h"
#include "frame/UnitWheelScroll.h"

TChildView::TChildView(QWidget* form) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setWindowTitle(form->windowTitle());
  setWindowIcon(form->windowIcon());
  setWidget(form);
  // The window's own controls are all in place by now.
  twrt::ScrollByWheel(*this);
  twrt::ScrollToFocus(*this);
  twrt::KeepFocus(*form);
  connect(form, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
}

void TChildView::closeEvent(QCloseEvent* e) {
  QWidget* form = widget();
  // The window decides first: if it refuses to close, ignoring the event keeps the view open too.
  if (form && !form->close()) {
    e->ignore();
    return;
  }
  e->accept();
}

namespace twrt {

QMdiSubWindow* ChildFrame(const QWidget* form) {
  QWidget* p = form ? form->parentWidget() : nullptr;
  if (!p) return nullptr;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) return sub;
  // Inside a view the window's parent is the view's viewport.
  auto* view = dynamic_cast<TChildView*>(p->parentWidget());
  // The window must be the one the view holds, not some other child of its viewport.
  if (!view || view->widget() != form) return nullptr;
  return qobject_cast<QMdiSubWindow*>(view->parentWidget());
}

QWidget* ChildForm(const QMdiSubWindow* frame) {
  if (!frame) return nullptr;
  QWidget* w = frame->widget();
  // TChildView declares no Q_OBJECT, so qobject_cast could not tell it from a plain QScrollArea.
  if (auto* view = dynamic_cast<TChildView*>(w)) return view->widget();
  return w;
}

QWidget* ChildOuter(QWidget* form) {
  if (QMdiSubWindow* sub = ChildFrame(form)) return sub;
  return form;
}

void ResizeChild(QWidget& form, QSize size) {
  QMdiSubWindow* sub = ChildFrame(&form);
  if (!sub) {
    form.resize(size);
    return;
  }
  if (sub->isMaximized() || sub->isMinimized()) sub->showNormal();
  const QMargins m = sub->contentsMargins();
  // Content of 400 x 300 with margins of 4 left, right and below and 30 above gives a frame of 408
  // x 334.
  sub->resize(size.width() + m.left() + m.right(), size.height() + m.top() + m.bottom());
}

bool ChildMaximized(const QWidget& form) {
  const QMdiSubWindow* sub = ChildFrame(&form);
  return sub ? sub->isMaximized() : form.isMaximized();
}

bool ChildMinimized(const QWidget& form) {
  const QMdiSubWindow* sub = ChildFrame(&form);
  return sub ? sub->isMinimized() : form.isMinimized();
}

namespace {

// Properties of an MDI frame holding a place of the program's making: its frame size then, and the content
// size the window had before.
constexpr const char* kPlacedSize = "twrtPlacedSize";
constexpr const char* kOwnSize = "twrtOwnSize";

// The mark holds only while the frame still has the recorded size. Once the user resizes it, the
// sizes differ and the remembered own size no longer counts.
bool Placed(const QMdiSubWindow& sub) {
  const QVariant placed = sub.property(kPlacedSize);
  return placed.isValid() && placed.toSize() == sub.size() && sub.property(kOwnSize).isValid();
}

// The room the frame gives the window: what the user sized, also where the window's minimum is more and it
// scrolls inside it.
QSize ContentSize(const QMdiSubWindow& sub) { return sub.contentsRect().size(); }

QSize FrameSize(const QMdiSubWindow& sub, QSize content) {
  const QMargins m = sub.contentsMargins();
  return {content.width() + m.left() + m.right(), content.height() + m.top() + m.bottom()};
}

}  // namespace

void PlaceChild(QWidget& form, QSize stored, QSize fallback, bool maximize) {
  // Each side falls back separately: a stored 0 x 500 with a fallback of 640 x 480 gives 640 x
  // 500.
  const QSize size = QSize(stored.width() != 0 ? stored.width() : fallback.width(),
                           stored.height() != 0 ? stored.height() : fallback.height())
                         .expandedTo(form.minimumSizeHint());
  QWidget* outer = ChildOuter(&form);
  ResizeChild(form, size);
  // A window without a frame only gets its size; it is neither moved nor maximised here.
  if (outer == &form) return;
  outer->move(0, 0);
  auto* sub = static_cast<QMdiSubWindow*>(outer);
  // The size is the window's own again, whatever place it had before.
  sub->setProperty(kPlacedSize, QVariant());
  sub->setProperty(kOwnSize, QVariant());
  // This has to come before maximising, since KeepChildInArea skips a maximised frame.
  KeepChildInArea(*sub);
  if (maximize) outer->showMaximized();
}

bool StoreChildSize(const QWidget& form, int32_t& height, int32_t& width) {
  // In the maximised or minimised state both outputs keep their values, so the last normal size
  // survives.
  if (!ChildMaximized(form) && !ChildMinimized(form)) {
    const QSize own = OwnChildSize(form);
    height = own.height();
    width = own.width();
  }
  return ChildMaximized(form);
}

void SetPlacedGeometry(QMdiSubWindow& sub, const QRect& frame) {
  // A frame that already has a program-made place keeps its first own size, so tiling twice does
  // not record the tile as the user's choice.
  if (!Placed(sub)) sub.setProperty(kOwnSize, ContentSize(sub));
  sub.setGeometry(frame);
  // The size is read back from the frame, as Qt may hold it to a minimum, and Placed compares with
  // the actual size.
  sub.setProperty(kPlacedSize, sub.size());
}

QSize OwnChildSize(const QWidget& form) {
  const QMdiSubWindow* sub = ChildFrame(&form);
  if (!sub) return form.size();
  return (Placed(*sub) ? sub->property(kOwnSize).toSize() : ContentSize(*sub)).expandedTo(form.minimumSizeHint());
}

void KeepChildInArea(QMdiSubWindow& sub) {
  QMdiArea* mdi = sub.mdiArea();
  if (!mdi || sub.isMaximized() || sub.isMinimized()) return;
  const QSize area = mdi->viewport()->size();
  const QWidget* form = ChildForm(&sub);
  // An own frame size of 800 x 600 in an area of 700 x 650 gives 700 x 600; when the area grows to
  // 900 wide, it returns to 800.
  const QSize want = (Placed(sub) && form ? FrameSize(sub, OwnChildSize(*form)) : sub.size()).boundedTo(area);
  // A frame 800 wide at x 500 in an area 1000 wide moves to x 200, its rightmost place that still
  // fits.
  const QPoint at(std::clamp(sub.x(), 0, std::max(0, area.width() - want.width())),
                  std::clamp(sub.y(), 0, std::max(0, area.height() - want.height())));
  if (want != sub.size())
    SetPlacedGeometry(sub, QRect(at, want));
  else if (at != sub.pos())
    sub.move(at);
}

}  // namespace twrt
