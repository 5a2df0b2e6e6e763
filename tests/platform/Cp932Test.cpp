/*
 * Checks that fixedWidth gives text of exactly the asked number of CP932 bytes, cut or filled with
 * blanks.
 */
#include <gtest/gtest.h>

#include "platform/Cp932.h"

using twrt::cp932::Align;
using twrt::cp932::fixedWidth;

TEST(Cp932FixedWidth, CutsAndPadsByCp932Bytes) {
  struct Case {
    const char* text;
    std::size_t bytes;
    Align align;
    const char* expected;
  };
  // Widths are not those of the UTF-8 literals: ３連単 takes 6 bytes, so at 5 its last character
  // goes. The cut is at the end even with right alignment: 12345678円 loses 円 and gets a leading
  // blank.
  const Case cases[] = {
      {"馬連", 6, Align::Left, "馬連  "},
      {"ワイド", 6, Align::Left, "ワイド"},
      {"3-11", 8, Align::Left, "3-11    "},
      {"1,2,3,4,5,6", 8, Align::Left, "1,2,3,4,"},
      {"200円", 9, Align::Right, "    200円"},
      {"100円 ", 9, Align::Right, "   100円 "},
      {"", 3, Align::Left, "   "},
      {"ｱｲ", 3, Align::Left, "ｱｲ "},  // half-width katakana take one byte
      // A full-width character across the cut is left out and a blank takes its place.
      {"３連単", 5, Align::Left, "３連 "},
      {"投票累計計", 9, Align::Left, "投票累計 "},
      {"12345678円", 9, Align::Right, " 12345678"},
      {"A馬", 2, Align::Right, " A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string out = fixedWidth(c.text, c.bytes, c.align);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(twrt::cp932::width(out), c.bytes);
  }
}
