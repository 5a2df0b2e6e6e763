/*
 * Tests the key filter of a right-aligned edit field, both on live widgets fed with key events and
 * directly through NumKeyAllowed. The filter judges one character at a time and not the whole
 * text, so "12-3" passes as signed digits.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "frame/RightEdit.h"

namespace {
// Types each character as one key press carrying it as text (also characters beyond ASCII).
void type(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    // For ASCII letters and digits, Qt's key code equals the upper-case character, so 'a' is sent
    // as Key_A. Other characters get an unknown key and count only through their text.
    Qt::Key key = ch.unicode() < 0x80 && ch.isLetterOrNumber() ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, w, key, QString(ch), Qt::NoModifier);
  }
}
}  // namespace

TEST(RightEdit, TextIsRightAligned) {
  TRightEdit e;
  EXPECT_TRUE(e.alignment() & Qt::AlignRight);
  EXPECT_EQ(e.NumKeys(), TNumKeys::Any);
  EXPECT_TRUE(e.testAttribute(Qt::WA_InputMethodEnabled));
  TRightEdit d(TNumKeys::Digits);
  EXPECT_TRUE(d.alignment() & Qt::AlignRight);
  EXPECT_FALSE(d.testAttribute(Qt::WA_InputMethodEnabled));  // no composed input around the filter
}

TEST(RightEdit, KeyFilters) {
  // Refused characters are dropped one by one and the rest still goes in: Decimal loses 'a', '-',
  // the space and 'x' from "12a.-3 x", leaving "12.3".
  struct Case {
    TNumKeys keys;
    const char* typed;
    const char* text;
  } cases[] = {
      {TNumKeys::Any, "12a.-3 x", "12a.-3 x"},
      {TNumKeys::Digits, "12a.-3 x", "123"},
      {TNumKeys::Decimal, "12a.-3 x", "12.3"},
      {TNumKeys::SignedDigits, "12a.-3 x", "12-3"},
      {TNumKeys::SignedDecimal, "12a.-3 x", "12.-3"},
      {TNumKeys::Digits, "+1,000", "1000"},
      {TNumKeys::Digits, "１２", ""},  // full-width digits are no digits here
  };
  for (const auto& c : cases) {
    TRightEdit e(c.keys);
    e.show();
    type(&e, QString::fromUtf8(c.typed));
    EXPECT_EQ(e.text().toStdString(), c.text) << c.typed << " with filter " << static_cast<int>(c.keys);
  }
}

TEST(RightEdit, BackspaceAndEditingKeysPass) {
  TRightEdit e(TNumKeys::Digits);
  e.show();
  QTest::keyClicks(&e, "1234");
  QTest::keyClick(&e, Qt::Key_Backspace);
  EXPECT_EQ(e.text(), "123");
  QTest::keyClick(&e, Qt::Key_Home);
  QTest::keyClick(&e, Qt::Key_Delete);
  EXPECT_EQ(e.text(), "23");
  // Shortcuts must get past the filter. Without the selection, the 9 would go in at the start and
  // give "923".
  QTest::keyClick(&e, Qt::Key_A, Qt::ControlModifier);  // select all
  QTest::keyClicks(&e, "9");
  EXPECT_EQ(e.text(), "9");
}

TEST(RightEdit, FilterCanChange) {
  TRightEdit e;
  e.show();
  e.SetNumKeys(TNumKeys::Decimal);
  QTest::keyClicks(&e, "-0.5");
  EXPECT_EQ(e.text(), "0.5");
  // Lifting the filter must also switch input methods back on, or composed characters could not be
  // entered.
  e.SetNumKeys(TNumKeys::Any);
  EXPECT_TRUE(e.testAttribute(Qt::WA_InputMethodEnabled));
  type(&e, "円");
  EXPECT_EQ(e.text(), "0.5円");
}

TEST(NumKeyAllowed, Table) {
  // The row arrays below hold one entry for each of these 11 characters, so adding one here means
  // widening them too. Backspace passes under every filter; the full-width characters pass only
  // under Any.
  const char32_t chars[] = {U'0', U'9', U'\b', U'.', U'-', U'a', U'+', U' ', U',', U'１', U'ー'};
  // Expected per filter, in the order of `chars`.
  struct Row {
    TNumKeys keys;
    bool allowed[11];
  } rows[] = {
      {TNumKeys::Any, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {TNumKeys::Digits, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {TNumKeys::Decimal, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {TNumKeys::SignedDigits, {1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0}},
      {TNumKeys::SignedDecimal, {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& r : rows)
    for (size_t i = 0; i < std::size(chars); ++i)
      EXPECT_EQ(NumKeyAllowed(r.keys, chars[i]), r.allowed[i])
          << "filter " << static_cast<int>(r.keys) << " char " << static_cast<uint32_t>(chars[i]);
}
