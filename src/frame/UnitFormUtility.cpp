#include "frame/UnitFormUtility.h"

#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "frame/ClassErrorLog.h"
#include "platform/Dialogs.h"

namespace twrt {

int centreOffset(int outer, int inner) {
  int diff = outer - inner;
  // Floor division: -61 / 2 gives -31, not -30.
  return diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
}

QPoint centredOrigin(const QRect& area, const QSize& size) {
  return {area.left() + centreOffset(area.width(), size.width()),
          area.top() + centreOffset(area.height(), size.height())};
}

namespace {
QRect screenArea(const QWidget* w) {
  QScreen* s = w ? w->screen() : nullptr;
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect();
}
}  // namespace

void centreOnScreen(QWidget* w) {
  if (!w) return;
  w->move(centredOrigin(screenArea(w), w->frameGeometry().size()));
}

void centreOnMainWindow(QWidget* w, const QWidget* mainWindow) {
  if (!w) return;
  QRect area = mainWindow ? mainWindow->frameGeometry() : screenArea(w);
  w->move(centredOrigin(area, w->frameGeometry().size()));
}

void makeRedBold(QLabel* label) {
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  label->setStyleSheet("color: #ff0000;");
}

QPixmap productPicture(QSize size) {
  QPixmap pm(size);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, size.height());
  g.setColorAt(0.0, QColor(0x1d, 0x5e, 0x2a));
  g.setColorAt(1.0, QColor(0x0b, 0x2b, 0x12));
  p.fillRect(pm.rect(), g);
  // A track bend across the lower part.
  p.setRenderHint(QPainter::Antialiasing);
  QPen rail(QColor(0xf2, 0xf2, 0xe6), qMax(2, size.height() / 60));
  p.setPen(rail);
  p.drawArc(QRect(-size.width() / 2, size.height() / 2, size.width() * 2, size.height()), 30 * 16, 120 * 16);
  QFont f;
  f.setBold(true);
  f.setPixelSize(qMax(8, size.height() / 6));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, size.width(), size.height() * 2 / 3), Qt::AlignCenter, "Turfwright");
  return pm;
}

QString qstr(const std::string& utf8) { return QString::fromStdString(utf8); }

QFont ProgramFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPointSize(9);
  return f;
}

void LogUncaughtException(const std::string& message) noexcept {
  try {
    dialogs().beep();
    if (ErrorLog) ErrorLog->AddLog(message);
  } catch (...) {
    // Nothing more can be done for it.
  }
}

QHBoxLayout* okCancelButtons(QWidget* dialog, QPushButton*& ok, QPushButton*& cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  ok = new QPushButton("OK", dialog);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  cancel = new QPushButton(qstr("キャンセル"), dialog);
  cancel->setObjectName("btnCancel");
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace twrt
