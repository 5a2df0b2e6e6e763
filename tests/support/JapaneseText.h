#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace twrt::test {

// Whether a text a user reads is Japanese: it holds Japanese and, once the named values it quotes
// (paths, names) are taken out, no two ASCII letters in a row outside brackets (（…）, (…), […]),
// where a library's or a server's own detail may follow.
inline bool isJapaneseText(std::string text, const std::vector<std::string>& quoted = {}) {
  for (const auto& q : quoted)
    if (!q.empty())
      for (std::size_t p; (p = text.find(q)) != std::string::npos;) text.erase(p, q.size());
  bool japanese = false;
  int depth = 0;
  int run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = std::string_view(text).substr(i);
    if (rest.starts_with("（")) {
      ++depth;
      i += 2;
      continue;
    }
    if (rest.starts_with("）")) {
      if (depth > 0) --depth;
      i += 2;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '(' || c == '[') ++depth;
    if ((c == ')' || c == ']') && depth > 0) --depth;
    if (c >= 0x80) japanese = true;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    run = letter && depth == 0 ? run + 1 : 0;
    if (run >= 2) return false;
  }
  return japanese && depth == 0;
}

}  // namespace twrt::test
