/*
 * Checks that failures of the standard library, the operating system, HTTP requests, the key file,
 * the user store and a data link are told in Japanese. Thrown failures pass through thrownText,
 * which hands the caught exception to errorText; the result is compared exactly, by its opening,
 * or with isJapaneseText. HTTP failures are read from the response's error field instead, since
 * get reports them there. Plain error codes go straight to systemErrorText.
 */
#include "platform/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/DataLink.h"
#include "platform/FileDataLink.h"
#include "platform/HttpClient.h"
#include "platform/Protector.h"
#include "platform/SystemErrorText.h"
#include "platform/UserStore.h"
#include "support/JapaneseText.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

namespace twrt {
namespace {

using test::isJapaneseText;

// The text of what `f` throws, as the event log is given it.
std::string thrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return errorText(e);
  }
  // An f that does not throw gives an empty text, which fails the comparisons with an expected
  // wording.
  return {};
}

// English is accepted inside closed full-width brackets after Japanese words, or where it is one
// of the strings in the second argument. The same key file text passes with its path listed and
// fails without it; a bracket left open fails too.
TEST(JapaneseTextCheck, TellsEnglishFromJapanese) {
  EXPECT_TRUE(isJapaneseText("ファイルを読み込めません（No such file or directory）"));
  EXPECT_TRUE(isJapaneseText("鍵ファイルを作成できません : /tmp/a/b", {"/tmp/a/b"}));
  EXPECT_FALSE(isJapaneseText("the key file cannot be made"));
  EXPECT_FALSE(isJapaneseText("JV-Link is not installed（詳細）"));
  EXPECT_FALSE(isJapaneseText("鍵ファイルを作成できません : /tmp/a/b"));
  EXPECT_FALSE(isJapaneseText("ファイルを読み込めません（閉じていない"));
}

TEST(ErrorText, LibraryTextsGetAJapaneseTextOfTheirKind) {
  const std::vector<int> v(2);
  const std::string s = "abc";
  const struct {
    std::function<void()> f;
    // The opening the text must have. It stops at the bracket where the wording inside is left to
    // the library.
    std::string kind;
  } cases[] = {
      {[&] { (void)v.at(5); }, "値が範囲外です（"},
      {[&] { (void)s.substr(9); }, "値が範囲外です（"},
      {[] { (void)std::stoi("x12"); }, "データが不正です（stoi）"},
      {[] { (void)std::stoi("99999999999999999999"); }, "値が範囲外です（stoi）"},
      {[] { throw std::filesystem::filesystem_error("remove", std::make_error_code(std::errc::io_error)); },
       "ファイルを操作できません（"},
      {[] { throw std::range_error("bad"); }, "数値が範囲を超えました（bad）"},
      {[] { throw std::runtime_error("boom"); }, "内部エラーが発生しました（boom）"},
  };
  // filesystem_error and range_error both derive from runtime_error, so they get their own wording
  // only if they are told apart before the general internal error.
  for (const auto& c : cases) {
    const std::string text = thrownText(c.f);
    // rfind from position 0 can match only at the start, so 0 means the text begins with kind.
    EXPECT_EQ(text.rfind(c.kind, 0), 0u) << text;
    EXPECT_TRUE(isJapaneseText(text)) << text;
  }
  // The program's own texts stay as they are.
  EXPECT_EQ(thrownText([] { throw std::out_of_range("番号 25 が範囲外です（1～18）"); }), "番号 25 が範囲外です（1～18）");
  EXPECT_EQ(thrownText([] { throw std::bad_alloc(); }).rfind("メモリが不足しています", 0), 0u);
}

// The system's texts of the common causes read in Japanese wherever they are shown; a rarer one keeps the
// system's own words, which are then all there is to tell.
TEST(ErrorText, CommonSystemErrorsAreToldInJapanese) {
  const struct {
    int err;
    std::string text;
  } cases[] = {
      {ENOSPC, "ディスクの空き容量が不足しています"}, {EDQUOT, "ディスクの空き容量が不足しています"},
      {EROFS, "読み取り専用のファイルシステムです"},  {EACCES, "アクセス権がありません"},
      {EPERM, "アクセス権がありません"},              {ENOENT, "ファイルまたはフォルダがありません"},
      {EISDIR, "ファイルではなくフォルダです"},       {ENOTDIR, "フォルダではありません"},
      {EIO, "入出力エラーが発生しました"},            {EMFILE, "開いているファイルが多すぎます"},
      {ENFILE, "開いているファイルが多すぎます"},     {EFBIG, "ファイルが大きすぎます"},
      {ENAMETOOLONG, "ファイル名が長すぎます"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(systemErrorText(c.err), c.text) << c.err;
    EXPECT_EQ(systemErrorText(std::error_code(c.err, std::generic_category())), c.text) << c.err;
    // On POSIX systems the system category uses errno numbers, so the plain number and both
    // categories must give one text.
    EXPECT_EQ(systemErrorText(std::error_code(c.err, std::system_category())), c.text) << c.err;
  }
  EXPECT_EQ(systemErrorText(EXDEV), std::strerror(EXDEV));
  EXPECT_EQ(systemErrorText(std::make_error_code(std::errc::cross_device_link)), std::strerror(EXDEV));
  // A code of another kind keeps its own text, even when its number is that of a common cause.
  const std::error_code stream = std::make_error_code(std::io_errc::stream);
  // io_errc::stream has the value 1, which is EPERM on Linux, so the number alone cannot decide
  // the text.
  EXPECT_EQ(systemErrorText(stream), stream.message());
}

TEST(ErrorText, AFileOperationOfACommonCauseNamesTheCauseAndThePaths) {
  test::TempDir dir;
  const std::string missing = dir.file("missing.txt");
  EXPECT_EQ(thrownText([&] { (void)std::filesystem::file_size(missing); }),
            "ファイルを操作できません（ファイルまたはフォルダがありません : " + missing + "）");
  // Both paths follow the cause, parted by a space. The operation's name, "copy" here and "open"
  // below, does not appear.
  EXPECT_EQ(thrownText([] {
              throw std::filesystem::filesystem_error("copy", "/a/b", "/c/d",
                                                      std::make_error_code(std::errc::no_space_on_device));
            }),
            "ファイルを操作できません（ディスクの空き容量が不足しています : /a/b /c/d）");
  EXPECT_EQ(thrownText([] { throw std::system_error(EROFS, std::generic_category(), "open"); }),
            "システムエラーが発生しました（読み取り専用のファイルシステムです）");
  // A path with Japanese in it does not leave the cause in English.
  const std::string named = dir.file("データ.txt");
  // The exception's own text can hold this Japanese file name beside an English cause, so finding
  // Japanese in it is no reason to keep it unchanged.
  EXPECT_EQ(thrownText([&] { (void)std::filesystem::file_size(named); }),
            "ファイルを操作できません（ファイルまたはフォルダがありません : " + named + "）");
}

TEST(ErrorText, FailingHttpRequestIsJapanese) {
  CurlHttpClient http;
  HttpRequest r;
  r.connectTimeoutSecs = 5;
  r.timeoutSecs = 5;
  // Nothing listens on this port, so the connection is refused.
  r.url = "http://127.0.0.1:" + std::to_string(test::LoopbackServer::unusedPort()) + "/x";
  const std::string refused = http.get(r).error;
  EXPECT_EQ(refused.rfind("サーバーに接続できません（", 0), 0u) << refused;
  EXPECT_TRUE(isJapaneseText(refused)) << refused;

  r.url = "ftp://127.0.0.1/x";
  EXPECT_TRUE(isJapaneseText(http.get(r).error, {"http", "https"})) << http.get(r).error;

  // The 3000 byte body is over the 1000 byte limit set below, so the request fails although the
  // status is 200.
  test::LoopbackServer server({test::LoopbackServer::answer("200 OK", std::string(3000, 'x'))});
  r.url = server.url("/big");
  r.maxBodyBytes = 1000;
  const std::string big = http.get(r).error;
  EXPECT_TRUE(isJapaneseText(big)) << big;
}

TEST(ErrorText, DamagedProtectedValueAndKeyFileAreJapanese) {
  test::TempHome home;
  // The key file exists but holds only five bytes. reveal answers this with a false result while
  // protect throws, so the text comes from protect.
  test::writeFile(Protector::defaultKeyFile(), "short");
  Protector damaged;
  EXPECT_FALSE(damaged.reveal("TWP1:AAAA"));
  const std::string text = thrownText([&] { damaged.protect("secret"); });
  EXPECT_EQ(text, "鍵ファイルに鍵がありません");
}

TEST(ErrorText, DamagedUserStoreIsJapanese) {
  test::TempHome home;
  UserStore store;
  std::filesystem::create_directories(store.file());  // a folder where the file should be
  // The list is built in full before the loop starts, so all three calls have run by the first
  // check. The last value also contains a line break.
  for (const std::string& text : {thrownText([&] { (void)store.keyExists("K"); }),
                                  thrownText([&] { store.writeString("K", "a", "1"); }),
                                  thrownText([&] { store.writeString("K", "a", "1\n2"); })})
    EXPECT_TRUE(isJapaneseText(text)) << text;
}

TEST(ErrorText, DataLinkFailureIsJapanese) {
  test::TempHome home;
  // No link folder has been stored in this fresh home, so create throws.
  const std::string text = thrownText([] { (void)dataLinks().create(LinkKind::JVLink); });
  EXPECT_TRUE(isJapaneseText(text, {"JV-Link"})) << text;
}

}  // namespace
}  // namespace twrt
