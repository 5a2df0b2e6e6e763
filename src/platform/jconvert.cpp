#include "platform/jconvert.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace twrt {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::string_view kEscKanji = "\x1B$B";  // JIS X 0208-1983
constexpr std::string_view kEscRoman = "\x1B(J";  // JIS X 0201 Roman
constexpr std::string_view kEscAscii = "\x1B(B";
constexpr TwoBytes kGeta = {0x22, 0x2E};  // 〓

// Cells of the full-width characters of the bytes 0xA0 to 0xDF (0xA0 has none).
constexpr std::array<unsigned char, 64> kKanaCell = {
    0x00, 0x23, 0x56, 0x57, 0x22, 0x26, 0x72, 0x21, 0x23, 0x25, 0x27, 0x29, 0x63, 0x65, 0x67, 0x43,  // A0-AF
    0x3C, 0x22, 0x24, 0x26, 0x28, 0x2A, 0x2B, 0x2D, 0x2F, 0x31, 0x33, 0x35, 0x37, 0x39, 0x3B, 0x3D,  // B0-BF
    0x3F, 0x41, 0x44, 0x46, 0x48, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x52, 0x55, 0x58, 0x5B, 0x5E,  // C0-CF
    0x5F, 0x60, 0x61, 0x62, 0x64, 0x66, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x73, 0x2B, 0x2C,  // D0-DF
};

constexpr unsigned char kVoiced = 0xDE;      // ﾞ
constexpr unsigned char kSemiVoiced = 0xDF;  // ﾟ

unsigned char byteAt(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

bool between(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }
bool isKana(unsigned char b) { return between(b, 0xA1, 0xDF); }
bool isJisByte(unsigned char b) { return between(b, 0x21, 0x7E); }

std::string hex(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

unsigned char toByte(int value, const char* what, unsigned char first, unsigned char second) {
  if (value < 0 || value > 0xFF) {
    throw std::range_error(std::string(what) + " of " + hex(first) + " " + hex(second) + " outside the byte range");
  }
  return static_cast<unsigned char>(value);
}

void append(std::string& out, TwoBytes bytes) {
  out += static_cast<char>(bytes[0]);
  out += static_cast<char>(bytes[1]);
}

// The byte after the lead at `i`; a lead that ends the text has none.
unsigned char trailOf(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size()) {
    throw std::range_error("文字コード変換：末尾の先行バイト " + hex(byteAt(text, i)) + " に後続バイトがありません");
  }
  return byteAt(text, i + 1);
}

// A katakana routine's position must name a byte of the text.
void requireInside(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) throw std::range_error("文字コード変換：カタカナの位置が文字列の外です");
}

// Full-width JIS of the katakana byte k; `mark` is the character after it (0 for none). `merged`
// tells whether the mark became part of the character.
TwoBytes widenKana(unsigned char k, unsigned char mark, bool& merged) {
  if (!isKana(k)) throw std::range_error("文字コード変換：バイト " + hex(k) + " は半角カタカナではありません");
  const bool symbol = k <= 0xA5 || k == 0xB0 || k >= kVoiced;
  TwoBytes jis = {static_cast<unsigned char>(symbol ? 0x21 : 0x25), kKanaCell[k - 0xA0]};
  merged = false;
  if (mark == kVoiced) {
    if (k == 0xB3) {  // ｳﾞ
      jis[1] = 0x74;
      merged = true;
    } else if (between(k, 0xB6, 0xC4) || between(k, 0xCA, 0xCE)) {  // ｶ-ﾄ, ﾊ-ﾎ
      jis[1] += 1;
      merged = true;
    }
  } else if (mark == kSemiVoiced && between(k, 0xCA, 0xCE)) {  // ﾊ-ﾎ
    jis[1] += 2;
    merged = true;
  }
  return jis;
}

// JIS output: ESC $ B before two-byte characters, ESC ( J before the single byte that follows
// them, ESC ( B at the end when the text left ASCII.
class JisWriter {
 public:
  void single(unsigned char b) {
    if (mode_ == Mode::Kanji) {
      out_ += kEscRoman;
      mode_ = Mode::Roman;
    }
    out_ += static_cast<char>(b);
  }

  void kanji(TwoBytes jis) {
    if (mode_ != Mode::Kanji) {
      out_ += kEscKanji;
      mode_ = Mode::Kanji;
    }
    append(out_, isJisByte(jis[0]) && isJisByte(jis[1]) ? jis : kGeta);
  }

  std::string finish() {
    if (mode_ != Mode::Ascii) out_ += kEscAscii;
    return std::move(out_);
  }

 private:
  enum class Mode { Ascii, Kanji, Roman };
  std::string out_;
  Mode mode_ = Mode::Ascii;
};

// Shift-JIS or EUC-JP to JIS: bytes below 0x80 as they are, a katakana (where `startsKana`
// holds) through `kana`, any other byte from 0x80 with the next one through `pair`.
template <class StartsKana, class Pair>
std::string toJis(std::string_view text, StartsKana startsKana, TwoBytes (*kana)(std::string_view, std::size_t&),
                  Pair pair) {
  JisWriter out;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = byteAt(text, i);
    if (b < 0x80) {
      out.single(b);
      ++i;
    } else if (startsKana(b)) {
      out.kanji(kana(text, i));
    } else {
      out.kanji(pair(b, trailOf(text, i)));
      i += 2;
    }
  }
  return out.finish();
}

// Walks a JIS text. The escapes ESC $ x and ESC ( x switch between two-byte and single-byte mode
// and are dropped; single-byte bytes are copied; in two-byte mode `kanji(text, i, out)` handles
// the byte(s) at i and returns the position after them.
template <class Kanji>
std::string readJis(std::string_view text, Kanji kanji) {
  std::string out;
  bool twoByte = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = byteAt(text, i);
    if (b == kEsc && i + 1 < text.size() && (text[i + 1] == '$' || text[i + 1] == '(')) {
      if (i + 2 >= text.size()) throw std::range_error("文字コード変換：末尾のエスケープシーケンスが途切れています");
      twoByte = text[i + 1] == '$';
      i += 3;
    } else if (twoByte) {
      i = kanji(text, i, out);
    } else {
      out += static_cast<char>(b);
      ++i;
    }
  }
  return out;
}

}  // namespace

int DetectKanjiCode(std::string_view text) {
  const std::size_t n = text.size();
  // Binary bytes among the first 512, the last byte aside.
  const std::size_t scanned = std::min<std::size_t>(n == 0 ? 0 : n - 1, 512);
  for (std::size_t i = 0; i < scanned; ++i) {
    const unsigned char b = byteAt(text, i);
    if (b < 0x08 || b == 0xFF) return kKanjiBinary;
  }

  int result = kKanjiAscii;
  std::size_t i = 0;
  // The last byte never starts a case; each case goes on at the first byte it did not look at.
  while ((result == kKanjiAscii || result == kKanjiEucOrSjis) && i + 1 < n) {
    const unsigned char b = byteAt(text, i);
    const unsigned char c = byteAt(text, i + 1);
    std::size_t next = i + 1;
    if (b == kEsc) {
      next = i + 2;
      if (c == '$' && i + 2 < n) {
        const unsigned char f = byteAt(text, i + 2);
        if (f == 'B') result = kKanjiJis;
        if (f == '@') result = kKanjiJis78;
        next = i + 3;
      }
    } else if (b < 0x08 || b == 0xFF) {
      result = kKanjiBinary;
    } else if (b <= 0x7F || b == 0x80 || b == 0xA0) {
      // decides nothing
    } else if (between(b, 0x81, 0x8D) || between(b, 0x8F, 0x9F)) {
      result = kKanjiSjis;
    } else if (b == 0x8E) {
      next = i + 2;
      if (between(c, 0x40, 0x7E) || between(c, 0x80, 0xA0) || between(c, 0xE0, 0xFC))
        result = kKanjiSjis;
      else if (between(c, 0xA1, 0xDF))
        result = kKanjiEucOrSjis;
    } else if (between(b, 0xA1, 0xDF)) {
      next = i + 2;
      if (between(c, 0xF0, 0xFE)) {
        result = kKanjiEuc;
      } else if (between(c, 0xA1, 0xDF)) {
        result = kKanjiEucOrSjis;
      } else if (between(c, 0xE0, 0xEF)) {
        result = kKanjiEucOrSjis;
        // Look ahead over the following bytes from 0x40 up until one decides.
        std::size_t j = i + 1;
        while (j < n && byteAt(text, j) >= 0x40 && result == kKanjiEucOrSjis) {
          const unsigned char d = byteAt(text, j);
          if (between(d, 0x81, 0x8D) || between(d, 0x8F, 0x9C))
            result = kKanjiSjis;
          else if (d == 0xFD || d == 0xFE)
            result = kKanjiEuc;
          ++j;
        }
        // A byte below 0x40 that ended it was looked at too.
        next = (j < n && byteAt(text, j) < 0x40) ? j + 1 : j;
      } else if (c <= 0x9F) {
        result = kKanjiSjis;
      }
    } else if (between(b, 0xF0, 0xFE)) {
      result = kKanjiEuc;
    } else {  // 0xE0 to 0xEF
      next = i + 2;
      if (between(c, 0x40, 0x7E) || between(c, 0x80, 0xA0))
        result = kKanjiSjis;
      else if (c == 0xFD || c == 0xFE)
        result = kKanjiEuc;
      else if (between(c, 0xA1, 0xFC))
        result = kKanjiEucOrSjis;
    }
    i = next;
  }
  return result;
}

std::string ConvertKanjiCode(std::string_view text, int target) {
  const int code = DetectKanjiCode(text);
  const bool jis = code == kKanjiJis || code == kKanjiJis78;
  if (code == target || (!jis && code != kKanjiEuc && code != kKanjiSjis)) return std::string(text);
  switch (target) {
    case kKanjiJis:
      if (code == kKanjiEuc) return EucToJis(text);
      if (code == kKanjiSjis) return SjisToJis(text);
      break;
    case kKanjiEuc:
      if (jis) return JisToEuc(text);
      if (code == kKanjiSjis) return SjisToEuc(text);
      break;
    case kKanjiSjis:
      if (jis) return JisToSjis(text);
      if (code == kKanjiEuc) return EucToSjis(text);
      break;
    default: break;
  }
  return std::string(text);
}

std::string SjisToJis(std::string_view text) { return toJis(text, isKana, SjisKanaToJis, SjisToJisChar); }

std::string EucToJis(std::string_view text) {
  return toJis(
      text, [](unsigned char b) { return b == 0x8E; }, EucKanaToJis,
      [](unsigned char first, unsigned char second) -> TwoBytes {
        return {static_cast<unsigned char>(first & 0x7F), static_cast<unsigned char>(second & 0x7F)};
      });
}

std::string JisToSjis(std::string_view text) {
  return readJis(text, [](std::string_view t, std::size_t i, std::string& out) {
    append(out, JisToSjisChar(byteAt(t, i), trailOf(t, i)));
    return i + 2;
  });
}

std::string JisToEuc(std::string_view text) {
  return readJis(text, [](std::string_view t, std::size_t i, std::string& out) {
    const unsigned char b = byteAt(t, i);
    out += static_cast<char>(isJisByte(b) ? b | 0x80 : b);
    return i + 1;
  });
}

std::string EucToSjis(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = byteAt(text, i);
    if (b <= 0x80 || b == 0xFF) {
      out += static_cast<char>(b);
      ++i;
    } else if (b == 0x8E) {
      out += static_cast<char>(trailOf(text, i));
      i += 2;
    } else {
      append(out, JisToSjisChar(b & 0x7F, trailOf(text, i) & 0x7F));
      i += 2;
    }
  }
  return out;
}

std::string SjisToEuc(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = byteAt(text, i);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (isKana(b)) {
      out += static_cast<char>(0x8E);
      out += static_cast<char>(b);
      ++i;
    } else {
      const TwoBytes jis = SjisToJisChar(b, trailOf(text, i));
      append(out, {static_cast<unsigned char>(jis[0] | 0x80), static_cast<unsigned char>(jis[1] | 0x80)});
      i += 2;
    }
  }
  return out;
}

TwoBytes SjisToJisChar(unsigned char lead, unsigned char trail) {
  const int base = lead >= 0xA0 ? 0xB0 : 0x70;
  int row = (lead - base) * 2;
  int cell;
  if (trail <= 0x9E) {
    row -= 1;
    cell = trail < 0x80 ? trail - 0x1F : trail - 0x20;
  } else {
    cell = trail - 0x7E;
  }
  return {toByte(row, "row", lead, trail), toByte(cell, "cell", lead, trail)};
}

TwoBytes JisToSjisChar(unsigned char row, unsigned char cell) {
  const int lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
  int trail;
  if (row % 2 == 1)
    trail = cell < 0x60 ? cell + 0x1F : cell + 0x20;
  else
    trail = cell + 0x7E;
  return {toByte(lead, "lead", row, cell), toByte(trail, "trail", row, cell)};
}

TwoBytes SjisKanaToJis(std::string_view text, std::size_t& pos) {
  requireInside(text, pos);
  const unsigned char mark = pos + 1 < text.size() ? byteAt(text, pos + 1) : 0;
  bool merged = false;
  const TwoBytes jis = widenKana(byteAt(text, pos), mark, merged);
  pos += merged ? 2 : 1;
  return jis;
}

TwoBytes EucKanaToJis(std::string_view text, std::size_t& pos) {
  requireInside(text, pos);
  const unsigned char k = trailOf(text, pos);
  const bool markFollows = pos + 3 < text.size() && byteAt(text, pos + 2) == 0x8E;
  bool merged = false;
  const TwoBytes jis = widenKana(k, markFollows ? byteAt(text, pos + 3) : 0, merged);
  pos += merged ? 4 : 2;
  return jis;
}

}  // namespace twrt
