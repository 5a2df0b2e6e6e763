/*
 * Builds a three-button message box with NewChoiceBox, drives it with simulated clicks and keys,
 * and checks which index ChoiceBoxAnswer reads back. The box is shown without running a modal
 * loop, so a test can send input to it and then ask for the answer. The fallback index is given
 * twice, once when the box is made and once when it is read, and both must agree.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "platform/ChoiceBox.h"

using namespace twrt;

namespace {

const std::vector<std::string> kChoices{"送信どおり購入された", "購入されていない", "あとで確認する"};

struct Box {
  std::unique_ptr<QMessageBox> box;
  // Buttons are found by object name, counted from btnChoice0; an unknown index gives null.
  QPushButton* button(std::size_t k) const { return box->findChild<QPushButton*>(QString("btnChoice%1").arg(k)); }
  explicit Box(std::size_t fallback = 2)
      : box(NewChoiceBox(nullptr, MsgType::Confirmation, "確認してください", kChoices, fallback, "購入の確認")) {
    box->show();
  }
};

}  // namespace

// A button for each choice, captioned and laid out in their order; the fallback is the default button.
TEST(ChoiceBox, ButtonsInTheirOrderAndTheFallbackAsDefault) {
  Box b;
  EXPECT_EQ(b.box->windowTitle().toStdString(), "購入の確認");
  EXPECT_EQ(b.box->text().toStdString(), "確認してください");
  EXPECT_EQ(b.box->icon(), QMessageBox::Question);
  ASSERT_EQ(b.box->buttons().size(), 3);
  for (std::size_t k = 0; k < kChoices.size(); ++k) {
    ASSERT_NE(b.button(k), nullptr) << k;
    EXPECT_EQ(b.button(k)->text().toStdString(), kChoices[k]);
    // Screen positions are compared because QMessageBox may arrange its buttons by role and
    // platform rather than in the order they were added.
    if (k > 0) EXPECT_LT(b.button(k - 1)->mapToGlobal(QPoint()).x(), b.button(k)->mapToGlobal(QPoint()).x()) << k;
  }
  EXPECT_EQ(b.box->defaultButton(), b.button(2));
  EXPECT_EQ(b.box->escapeButton(), b.button(2));
  EXPECT_EQ(ChoiceBoxAnswer(*b.box, 2), 2u);  // closed without a button
}

// The answer is the button pressed; Esc gives the fallback.
TEST(ChoiceBox, AnswerIsTheButtonPressedAndEscTheFallback) {
  for (std::size_t k = 0; k < kChoices.size(); ++k) {
    Box b;
    QTest::mouseClick(b.button(k), Qt::LeftButton);
    EXPECT_EQ(ChoiceBoxAnswer(*b.box, 2), k);
  }
  for (const std::size_t fallback : {std::size_t{0}, std::size_t{2}}) {
    Box b(fallback);
    EXPECT_EQ(b.box->defaultButton(), b.button(fallback));
    QTest::keyClick(b.box.get(), Qt::Key_Escape);
    EXPECT_EQ(ChoiceBoxAnswer(*b.box, fallback), fallback);
  }
}
