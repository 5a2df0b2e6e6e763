/*
 * Converts text between UTF-8 and CP932 with iconv and cuts or pads it to a byte width. Both
 * directions share Converter::run, which replaces what cannot be converted and carries on; width()
 * and fixedWidth() measure by converting to CP932.
 */
#include "platform/Cp932.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace twrt::cp932 {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("文字コード変換を開始できません（") + from + " → " + to + "）");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; an undecodable sequence of `badLen` bytes is replaced by `replacement`.
  std::string run(std::string_view in, std::string_view replacement, bool* ok, bool fromUtf8Side) {
    std::string out;
    out.reserve(in.size() * 2 + 8);
    // Returns the descriptor to its initial state, as it is reused from call to call.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    bool allOk = true;
    char buf[4096];
    while (srcLeft > 0) {
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r == static_cast<size_t>(-1)) {
        // The buffer is full: src and srcLeft have already advanced, so the next round goes on
        // from there.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (truncated sequence): replace and skip one character.
        allOk = false;
        out.append(replacement);
        size_t skip = 1;
        if (fromUtf8Side) {
          unsigned char c = static_cast<unsigned char>(*src);
          // The first byte gives the length, so a four-byte character CP932 lacks becomes one "?",
          // not four.
          skip = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        } else if (isLeadByte(static_cast<unsigned char>(*src)) && srcLeft >= 2) {
          skip = 2;
        }
        // A character cut off at the end of the input must not push srcLeft below zero, where it
        // would wrap.
        if (skip > srcLeft) skip = srcLeft;
        src += skip;
        srcLeft -= skip;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    if (ok) *ok = allOk;
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string toUtf8(std::string_view sjis, bool* ok) {
  // A descriptor carries conversion state, so each thread opens its own once and keeps it.
  thread_local Converter c("UTF-8", "CP932");
  return c.run(sjis, "\xEF\xBF\xBD", ok, false);
}

std::string fromUtf8(std::string_view utf8, bool* ok) {
  thread_local Converter c("CP932", "UTF-8");
  return c.run(utf8, "?", ok, true);
}

std::size_t width(std::string_view utf8) { return fromUtf8(utf8).size(); }

// For example, "あいう" in 5 bytes keeps "あい" (4 bytes) and adds one blank.
std::string fixedWidth(std::string_view utf8, std::size_t bytes, Align align) {
  // Whole UTF-8 characters are kept while their CP932 width fits; ASCII is one byte, others are measured.
  std::size_t used = 0, cut = 0;
  while (cut < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[cut]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (len > utf8.size() - cut) len = utf8.size() - cut;
    const std::size_t w = c < 0x80 ? 1 : width(utf8.substr(cut, len));
    if (used + w > bytes) break;
    used += w;
    cut += len;
  }
  // The loop keeps used at or below bytes, so the subtraction cannot wrap.
  const std::string pad(bytes - used, ' ');
  const std::string_view kept = utf8.substr(0, cut);
  return align == Align::Left ? std::string(kept) + pad : pad + std::string(kept);
}

}  // namespace twrt::cp932
