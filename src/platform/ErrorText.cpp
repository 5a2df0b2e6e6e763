#include "platform/ErrorText.h"

#include <filesystem>
#include <ios>
#include <new>
#include <stdexcept>
#include <system_error>

namespace twrt {
namespace {

bool hasNonAscii(const char* s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) >= 0x80) return true;
  return false;
}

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

}  // namespace

std::string errorText(const std::exception& e) {
  const char* what = e.what();
  if (hasNonAscii(what)) return what;
  const std::string kind = kindText(e);
  return *what ? kind + "（" + what + "）" : kind;
}

}  // namespace twrt
