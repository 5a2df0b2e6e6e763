// The boxes of 開始 of the automatic mode at their largest, as Qt's dialogs show them under a real window manager:
// each lies in the work area, its text is readable whole (no line wider than its label, no line below it) and every
// button shows its caption.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleStart.h"
#include "autovote/UnitKonyuKiroku.h"
#include "platform/Dialogs.h"
#include "platform/ErrorText.h"
#include "realx/RealX.h"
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

// Measures the box that the next prompt opens, then closes it.
void MeasureNextBox(Measured& m, const std::string& text) {
  QTimer::singleShot(20, [&m, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      MeasureNextBox(m, text);
      return;
    }
    m.seen = true;
    m.window = settled(box);
    std::string& f = m.failures;
    if (!m.window.frameTold) f += "no frame told; ";
    if (!kWorkArea.contains(m.window.frame())) f += "frame " + twrt::test::text(m.window.frame()) + " off the work area; ";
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
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
      if (!b->isVisible()) continue;
      if (b->width() < b->sizeHint().width() || b->height() < b->sizeHint().height())
        f += "button " + b->text().toStdString() + " smaller than its caption; ";
      if (!box->rect().contains(QRect(b->mapTo(box, QPoint(0, 0)), b->size())))
        f += "button " + b->text().toStdString() + " outside its box; ";
    }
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
    std::string text;
    try {
      TKonyuKiroku().Finish(home.app());
    } catch (const KonyuKirokuUnreadable& e) {
      // As 開始 refuses.
      text = std::string(TAutoHandleStart::kKirokuFumei) + "\r\n\r\n" + twrt::errorText(e) + "\r\n\r\n" +
             TAutoHandleStart::KirokuIdoText(e.race, folder);
    }
    ASSERT_NE(text.find(name), std::string::npos) << text;
    ExpectReadable(text, [&] { dialogs().message(MsgType::Warning, text); });
    std::filesystem::remove(folder + "/" + name);
  }
}

// The list of purchases whose answer is unknown, of this and of other run days, and the box of choices for one.
TEST_F(StartBoxes, ThePurchasesToCheckAndTheChoiceForEachAreReadable) {
  std::string list = TAutoHandleStart::kKakuninText;
  const std::string name = "2024/01/06 中山11R 口座5 1,234,567,800円";
  for (int i = 0; i < 6; ++i)
    list += "\r\n" + name + (i % 2 ? TAutoHandleStart::kBetsuKaisaibi : "");
  list += std::string("\r\n\r\n") + TAutoHandleStart::kBetsuKaisaibiText;
  ExpectReadable(list, [&] { dialogs().message(MsgType::Warning, list); });

  const std::string file = KonyuKirokuFolder(home.app()) + "/20240106-0611-1-KPBETLOG001_101500_001.txt";
  const std::string question = std::string(TAutoHandleStart::kKakuninQuestion) + "\r\n\r\n" + name +
                               TAutoHandleStart::kBetsuKaisaibi + "\r\n購入記録 : " + file + "\r\n\r\n" +
                               TAutoHandleStart::kKakuninHelp;
  const std::vector<std::string> choices(TAutoHandleStart::kKakuninChoices.begin(),
                                         TAutoHandleStart::kKakuninChoices.end());
  ExpectReadable(question, [&] {
    dialogs().choose(MsgType::Confirmation, question, choices, 2, TAutoHandleStart::kKakuninCaption);
  });
}

}  // namespace
