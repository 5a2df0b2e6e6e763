/*
 * Turns a caught exception or a system error number into Japanese text for the user. errorText
 * first looks for a system error with a cause that commonCause knows, then keeps a message that
 * already holds non-ASCII text, and otherwise puts the ASCII text in brackets behind a text of its
 * kind. The systemErrorText overloads read the same table, so a known cause reads alike whichever
 * way the error arrives.
 */
#include "platform/ErrorText.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ios>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/SystemErrorText.h"

namespace twrt {
namespace {

bool hasNonAscii(const char* s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) >= 0x80) return true;
  return false;
}

// The order of the casts matters: filesystem_error and ios_base::failure derive from system_error,
// so testing that first would hide their own texts.
const char* kindText(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "メモリが不足しています";
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&e)) return "ファイルを操作できません";
  if (dynamic_cast<const std::ios_base::failure*>(&e)) return "ファイルを読み書きできません";
  if (dynamic_cast<const std::system_error*>(&e)) return "システムエラーが発生しました";
  if (dynamic_cast<const std::out_of_range*>(&e)) return "値が範囲外です";
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "データが不正です";
  if (dynamic_cast<const std::length_error*>(&e)) return "データが長すぎます";
  if (dynamic_cast<const std::overflow_error*>(&e) || dynamic_cast<const std::underflow_error*>(&e) ||
      dynamic_cast<const std::range_error*>(&e))
    return "数値が範囲を超えました";
  return "内部エラーが発生しました";
}

// nullptr leaves the fallback to the caller: commonSystemError then gives nothing, systemErrorText
// asks strerror.
const char* commonCause(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT: return "ディスクの空き容量が不足しています";
    case EROFS: return "読み取り専用のファイルシステムです";
    case EACCES:
    case EPERM: return "アクセス権がありません";
    case ENOENT: return "ファイルまたはフォルダがありません";
    case EISDIR: return "ファイルではなくフォルダです";
    case ENOTDIR: return "フォルダではありません";
    case EIO: return "入出力エラーが発生しました";
    case EMFILE:
    case ENFILE: return "開いているファイルが多すぎます";
    case EFBIG: return "ファイルが大きすぎます";
    case ENAMETOOLONG: return "ファイル名が長すぎます";
    default: return nullptr;
  }
}

// Numbers of other categories, such as the iostream one, are not errno values and would get a
// wrong cause.
bool isErrno(const std::error_code& ec) {
  return ec.category() == std::generic_category() || ec.category() == std::system_category();
}

// "（cause : path1 path2）" for a system error of a common cause; empty for any other.
std::string commonSystemError(const std::exception& e) {
  const auto* se = dynamic_cast<const std::system_error*>(&e);
  if (!se || !isErrno(se->code())) return {};
  const char* cause = commonCause(se->code().value());
  if (!cause) return {};
  std::string text = cause;
  if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
    std::string paths;
    for (const auto* p : {&fe->path1(), &fe->path2()})
      if (!p->empty()) paths += (paths.empty() ? "" : " ") + p->string();
    if (!paths.empty()) text += " : " + paths;
  }
  return "（" + text + "）";
}

}  // namespace

std::string errorText(const std::exception& e) {
  const std::string common = commonSystemError(e);
  // Tested before what(), because a Japanese path in what() would pass for a message of the
  // program's own.
  if (!common.empty()) return kindText(e) + common;
  const char* what = e.what();
  if (hasNonAscii(what)) return what;
  const std::string kind = kindText(e);
  return *what ? kind + "（" + what + "）" : kind;
}

std::string systemErrorText(int err) {
  if (const char* cause = commonCause(err)) return cause;
  return std::strerror(err);
}

std::string systemErrorText(const std::error_code& ec) {
  return isErrno(ec) ? systemErrorText(ec.value()) : ec.message();
}

}  // namespace twrt
