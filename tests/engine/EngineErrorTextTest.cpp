/*
 * Checks that ExceptionText gives a range error, from Indexed or the standard library, as the
 * class name, a blank and a Japanese message.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ClassRace.h"
#include "engine/Indexed.h"
#include "support/JapaneseText.h"

namespace twrt {
namespace {

// The content of a race error entry: the class name, a blank and a Japanese message.
std::string entryMessage(const std::exception& e, const std::string& className) {
  const std::string text = ExceptionText(e);
  EXPECT_EQ(text.rfind(className + " ", 0), 0u) << text;
  return text.substr(className.size() + 1);
}

TEST(EngineErrorText, RangeChecksAndLibraryFailuresReachTheLogInJapanese) {
  // Both bounds are valid indexes, as the 1～18 in the message shows.
  Indexed<int, 1, 18> horses{};
  try {
    horses[25] = 1;
    FAIL() << "horse 25 was accepted";
  } catch (const std::out_of_range& e) {
    const std::string m = entryMessage(e, "std::out_of_range");
    EXPECT_EQ(m, "番号 25 が範囲外です（1～18）");
    EXPECT_TRUE(test::isJapaneseText(m));
  }
  const std::vector<int> legs(3);
  try {
    (void)legs.at(7);
    FAIL() << "leg 7 was read";
  } catch (const std::out_of_range& e) {
    const std::string m = entryMessage(e, "std::out_of_range");
    // The library's own wording differs between implementations, so only the fixed Japanese start
    // is compared.
    EXPECT_EQ(m.rfind("値が範囲外です（", 0), 0u) << m;
    EXPECT_TRUE(test::isJapaneseText(m)) << m;
  }
}

}  // namespace
}  // namespace twrt
