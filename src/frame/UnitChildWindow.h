#pragma once
#include <QScrollArea>
#include <QRect>
#include <QSize>
#include <cstdint>

class QMdiSubWindow;
class QWidget;

// A working window that follows changed settings: the main window's settings broadcast calls it
// after the options dialog closed with OK and after each import.
class TConfigChangeAware {
 public:
  virtual ~TConfigChangeAware() = default;
  virtual void ConfigChanged() = 0;
};

// The view that holds a working window inside its MDI frame. The window keeps at least its minimum size
// and scrolls when the frame is smaller; closing the frame closes the window, which may refuse.
class TChildView : public QScrollArea {
 public:
  explicit TChildView(QWidget* form);

 protected:
  void closeEvent(QCloseEvent* e) override;
};

namespace twrt {

// The MDI frame around a working window (directly or through its view); nullptr when it stands alone.
QMdiSubWindow* ChildFrame(const QWidget* form);
// The working window an MDI frame holds (inside its view or directly).
QWidget* ChildForm(const QMdiSubWindow* frame);
// The frame when the window has one, else the window itself: what is closed, maximised and placed.
QWidget* ChildOuter(QWidget* form);
// Sizes a working window's content to `size`; its MDI frame, when it has one, takes its borders and title
// around it and comes out of the maximised state.
void ResizeChild(QWidget& form, QSize size);
// Whether the window, or its frame, is maximised or minimised.
bool ChildMaximized(const QWidget& form);
bool ChildMinimized(const QWidget& form);

// Opens a working window at the top left of the MDI area with its stored content size (a stored 0 keeps that
// side of `fallback`), never below its minimum and kept inside the child area, then maximised when `maximize`;
// a maximised window comes back to that size.
void PlaceChild(QWidget& form, QSize stored, QSize fallback, bool maximize);
// Stores the window's own content size, never below its minimum, when it is in the normal state; answers
// whether the window is maximised.
bool StoreChildSize(const QWidget& form, int32_t& height, int32_t& width);

// Gives a restored window's frame a place of the program's making (a tile, a fit into the child area). The
// window keeps the content size it had before as its own size until the user resizes it.
void SetPlacedGeometry(QMdiSubWindow& sub, const QRect& frame);
// The content size the user gave the window, never below its minimum: the room its frame gives it (not the size
// it scrolls at inside a smaller frame), or its own size while it keeps a place of the program's making.
QSize OwnChildSize(const QWidget& form);
// Keeps a restored window inside its MDI area: moved in, and made smaller when the area is smaller than the
// window (its view then scrolls what does not fit). A window made smaller comes back to its own size as the
// area grows again.
void KeepChildInArea(QMdiSubWindow& sub);

}  // namespace twrt
