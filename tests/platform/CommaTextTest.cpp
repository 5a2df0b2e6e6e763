/*
 * Checks with literal cases that split and join turn a comma-separated line into a list of items
 * and back. Split is lenient about blanks and unclosed quotes, while join quotes only where it
 * must; the round trip ties the two together.
 */
#include <gtest/gtest.h>

#include "platform/CommaText.h"

using twrt::commatext::join;
using twrt::commatext::split;
using Items = std::vector<std::string>;

TEST(CommaText, Split) {
  struct Case {
    const char* text;
    Items items;
  };
  // Blank text gives no items at all, but a comma always has an item on both sides: "a," gives
  // two, the second empty.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"1,name,ABCD1234,12345678,1234,5678", {"1", "name", "ABCD1234", "12345678", "1234", "5678"}},
      {"0,,,,,", {"0", "", "", "", "", ""}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {",a", {"", "a"}},
      {"\"my name\",x", {"my name", "x"}},
      {"\"say \"\"hi\"\"\",\"a,b\"", {"say \"hi\"", "a,b"}},
      {"\"\"", {""}},
      {"\"\",\"\"", {"", ""}},
      {" a , b ", {"a", "b"}},
      {"\"q\" ,z", {"q", "z"}},
      {"全角\u3000空白,x", {"全角\u3000空白", "x"}},
      {"\"open", {"open"}},
      {"\"a\"b", {"a", "b"}},
      // Blanks (bytes up to 0x20) outside quotes separate items as a comma does.
      {"a b,c", {"a", "b", "c"}},
      {"a  \t b", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"x\x01y", {"x", "y"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a , ,b", {"a", "", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"my name,x", {"my", "name", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split(c.text), c.items);
  }
}

TEST(CommaText, JoinQuotesWhatNeedsIt) {
  EXPECT_EQ(join({"1", "my name", "", "a,b", "say \"hi\"", "tab\there", "全角\u3000空白", "x\x7Fy"}),
            "1,\"my name\",,\"a,b\",\"say \"\"hi\"\"\",\"tab\there\",全角\u3000空白,\"x\x7Fy\"");
  EXPECT_EQ(join({"0", "", "", "", "", ""}), "0,,,,,");
  EXPECT_EQ(join({}), "");
  // A lone empty item has to be quoted, since an empty line would be split into no items.
  EXPECT_EQ(join({""}), "\"\"");
}

TEST(CommaText, RoundTrip) {
  const Items lists[] = {
      {"1", " leading", "trailing ", "", "\"", "\"\"", ",", "a\r\nb", "日本語 名前"},
      {"", ""},
      {""},
      {"x", ""},
  };
  for (const auto& items : lists) EXPECT_EQ(split(join(items)), items);
}
