/*
 * Adds keyboard shortcuts to a tab widget that step through its usable pages in a ring.
 */
#include "platform/PageKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>

namespace twrt {

namespace {

void Turn(QTabWidget& pages, int step) {
  const int n = pages.count();
  for (int i = 1; i < n; ++i) {
    // The second modulo brings negative results back into range: from page 0 of 4, step -1 gives
    // -1, then 3.
    const int page = ((pages.currentIndex() + step * i) % n + n) % n;
    if (pages.isTabEnabled(page) && pages.isTabVisible(page)) {
      pages.setCurrentIndex(page);
      return;
    }
  }
}

}  // namespace

void PageKeys(QTabWidget& pages) {
  struct Key {
    QKeyCombination key;
    int step;
  };
  for (const Key& k : {Key{Qt::CTRL | Qt::Key_Tab, 1}, Key{Qt::CTRL | Qt::Key_PageDown, 1},
                       Key{Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1}, Key{Qt::CTRL | Qt::Key_PageUp, -1}}) {
    // The window owns the shortcut, so focus anywhere inside it counts, not just within the tabs.
    auto* s = new QShortcut(QKeySequence(k.key), pages.window());
    s->setContext(Qt::WidgetWithChildrenShortcut);
    const int step = k.step;
    QObject::connect(s, &QShortcut::activated, &pages, [&pages, step] { Turn(pages, step); });
  }
}

}  // namespace twrt
