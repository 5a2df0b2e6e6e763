// The boxes of 開始 of the automatic mode at their largest, as Qt's dialogs show them under a real window manager:
// each lies in the work area, its text is readable whole (no line wider than its label, no line below it) and every
// button shows its caption.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QTableWidget>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleStart.h"
#include "autovote/UnitKonyuKiroku.h"
#include "platform/Dialogs.h"
#include "realx/RealX.h"
#include "support/PurchasesToCheck.h"
#include "support/TempHome.h"

using namespace twrt;
using namespace twrt::test;

namespace {

// The height the text of `label` takes laid out in its width as the label breaks it, and its widest line.
struct Laid {
  int height = 0;
  int widest = 0;
};

Laid LayOut(const QLabel& label) {
  const QFontMetrics fm(label.font());
  const int width = label.contentsRect().width();
  Laid laid;
  for (const QString& paragraph : label.text().split('\n')) {
    QTextLayout layout(paragraph, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      laid.widest = std::max(laid.widest, static_cast<int>(std::ceil(line.naturalTextWidth())));
      laid.height += fm.lineSpacing();
    }
    layout.endLayout();
  }
  return laid;
}

struct Measured {
  bool seen = false;
  ManagedWindow window;
  std::string failures;
};

// The window as the window manager settled it, and whether its frame lies in the work area.
void Settle(Measured& m, const QWidget& w) {
  m.seen = true;
  m.window = settled(&w);
  if (!m.window.frameTold) m.failures += "no frame told; ";
  if (!kWorkArea.contains(m.window.frame()))
    m.failures += "frame " + twrt::test::text(m.window.frame()) + " off the work area; ";
}

// The visible buttons of `w` smaller than their caption or outside it.
std::string ButtonFaults(QWidget& w) {
  std::string f;
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
    if (!b->isVisible()) continue;
    if (b->width() < b->sizeHint().width() || b->height() < b->sizeHint().height())
      f += "button " + b->text().toStdString() + " smaller than its caption; ";
    if (!w.rect().contains(QRect(b->mapTo(&w, QPoint(0, 0)), b->size())))
      f += "button " + b->text().toStdString() + " outside its window; ";
  }
  return f;
}

// Measures the box that the next prompt opens, then closes it.
void MeasureNextBox(Measured& m, const std::string& text) {
  QTimer::singleShot(20, [&m, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      MeasureNextBox(m, text);
      return;
    }
    std::string& f = m.failures;
    Settle(m, *box);
    const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    if (!label) {
      f += "no label; ";
    } else {
      QString shown = label->text();
      shown.remove(QChar(0x200B));
      if (shown != QString::fromStdString(text)) f += "the text shown is not the text given; ";
      const Laid laid = LayOut(*label);
      if (laid.widest > label->contentsRect().width())
        f += "a line " + std::to_string(laid.widest) + " wide in a label " +
             std::to_string(label->contentsRect().width()) + " wide; ";
      if (laid.height > label->contentsRect().height())
        f += "lines " + std::to_string(laid.height) + " high in a label " +
             std::to_string(label->contentsRect().height()) + " high; ";
      if (!box->rect().contains(label->geometry())) f += "the label outside its box; ";
    }
    f += ButtonFaults(*box);
    box->done(0);
  });
}

struct StartBoxes : ::testing::Test {
  TempHome home;
  QWidget mainWindow;

  void SetUp() override {
    ASSERT_EQ(xSession().workArea(), kWorkArea);
    // The boxes open over the program's main window, maximised as it comes at its first start.
    mainWindow.showMaximized();
    mainWindow.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &mainWindow; }, 5000));
  }

  // Shows `text` by `show` and measures its box.
  template <class Show>
  void ExpectReadable(const std::string& text, Show show) {
    Measured m;
    MeasureNextBox(m, text);
    show();
    ASSERT_TRUE(m.seen);
    EXPECT_EQ(m.failures, "") << text;
  }
};

// The refusal that names a file of the records' folder that is no record, with names as long as a file's may be.
TEST_F(StartBoxes, TheRefusalOfAFileThatIsNoRecordShowsItsNameWhole) {
  const std::string folder = KonyuKirokuFolder(home.app());
  std::filesystem::create_directories(folder);
  std::string japanese;
  for (int i = 0; i < 85; ++i) japanese += "購";
  const std::string names[] = {std::string(217, 'k') + ".txt", std::string(251, 'a') + ".txt",
                               "20240106-0611-1-" + std::string(120, '0') + "-copy-of-the-record-(2).txt", japanese};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    writeFile(folder + "/" + name, "hello\n");
    // As 開始 refuses.
    const std::vector<KonyuKirokuDamaged> damaged = TKonyuKiroku().Damaged(home.app());
    ASSERT_EQ(damaged.size(), 1u);
    ASSERT_TRUE(damaged[0].Races().empty());
    const std::string text = TAutoHandleStart::KirokuFumeiText(damaged[0], folder);
    ASSERT_NE(text.find(name), std::string::npos) << text;
    ExpectReadable(text, [&] { dialogs().message(MsgType::Warning, text); });
    std::filesystem::remove(folder + "/" + name);
  }
}

// The list of purchases to check, 60 of them of both kinds with a file name of 221 characters: within the work
// area, its text readable whole, every button showing its caption within the dialog, the table scrolling to its
// last record.
TEST_F(StartBoxes, ThePurchasesToCheckAndTheirChoicesAreReadable) {
  ChoiceList list = PurchasesToCheck(60);
  list.text = std::string(TAutoHandleStart::kKakuninText) + "\r\n" + TAutoHandleStart::kKakuninHelp + "\r\n\r\n" +
              TAutoHandleStart::kKakuninDamaged + KonyuKirokuTaihiFolder(home.app()) + "\r\n\r\n" +
              TAutoHandleStart::kBetsuKaisaibiText;
  Measured m;
  const std::function<void()> measure = [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || d->objectName() != "dlgChoiceList") {
      QTimer::singleShot(20, measure);
      return;
    }
    std::string& f = m.failures;
    Settle(m, *d);
    const auto* label = d->findChild<QLabel*>("lblText");
    const Laid laid = label ? LayOut(*label) : Laid{};
    if (!label || laid.widest > label->contentsRect().width() || laid.height > label->contentsRect().height())
      f += "the text is not shown whole; ";
    f += ButtonFaults(*d);
    auto* table = d->findChild<QTableWidget*>("tblChoices");
    if (!table || table->rowCount() != 60) {
      f += "no table of the 60; ";
    } else {
      table->scrollToItem(table->item(59, 6));
      QApplication::processEvents();
      if (!table->viewport()->rect().intersects(table->visualItemRect(table->item(59, 6)))) f += "the last one out of reach; ";
    }
    d->done(0);
  };
  QTimer::singleShot(20, measure);
  const std::vector<std::size_t> choices = dialogs().chooseEach(MsgType::Warning, list);
  ASSERT_TRUE(m.seen);
  EXPECT_EQ(m.failures, "");
  EXPECT_EQ(choices, std::vector<std::size_t>(60, 2));  // closed: each at the default
}

}  // namespace
