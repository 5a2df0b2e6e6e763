#include "frame/UnitChildWindow.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

TChildView::TChildView(QWidget* form) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setWindowTitle(form->windowTitle());
  setWindowIcon(form->windowIcon());
  setWidget(form);
  connect(form, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
}

void TChildView::closeEvent(QCloseEvent* e) {
  QWidget* form = widget();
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
  if (!view || view->widget() != form) return nullptr;
  return qobject_cast<QMdiSubWindow*>(view->parentWidget());
}

QWidget* ChildForm(const QMdiSubWindow* frame) {
  if (!frame) return nullptr;
  QWidget* w = frame->widget();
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

void PlaceChild(QWidget& form, QSize stored, QSize fallback, bool maximize) {
  const QSize size(stored.width() != 0 ? stored.width() : fallback.width(),
                   stored.height() != 0 ? stored.height() : fallback.height());
  QWidget* outer = ChildOuter(&form);
  ResizeChild(form, size);
  if (outer == &form) return;
  outer->move(0, 0);
  if (maximize) outer->showMaximized();
}

bool StoreChildSize(const QWidget& form, int32_t& height, int32_t& width) {
  if (!ChildMaximized(form) && !ChildMinimized(form)) {
    height = form.height();
    width = form.width();
  }
  return ChildMaximized(form);
}

}  // namespace twrt
