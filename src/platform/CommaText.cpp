/*
 * Writes lists as comma text and parses them back. join() passes each item through quote(), and
 * split() undoes that quoting in one forward pass.
 */
#include "platform/CommaText.h"

namespace twrt::commatext {
namespace {

// Without the cast, bytes of multi-byte characters would be negative where char is signed and
// count as blanks.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool needsQuotes(std::string_view item) {
  for (char c : item)
    if (isBlank(c) || c == 0x7F || c == ',' || c == '"') return true;
  return false;
}

}  // namespace

std::string quote(std::string_view item) {
  if (!needsQuotes(item)) return std::string(item);
  std::string out = "\"";
  for (char c : item) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string join(const std::vector<std::string>& items) {
  if (items.size() == 1 && items[0].empty()) return "\"\"";
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += quote(items[i]);
  }
  return out;
}

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> items;
  size_t p = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (p < n && isBlank(text[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        // A doubled quote stands for one, so "a""b" in quotes reads as a"b; a single one ends the
        // item. Without a closing quote the item runs to the end.
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      // A comma right here gives an empty item, as between the commas of "a,,b".
      const size_t start = p;
      while (p < n && !isBlank(text[p]) && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (p < n && text[p] == ',') {
      ++p;
      skipBlanks();
      if (p == n) items.emplace_back();  // a trailing comma
    }
    // Anything else starts the next item: a blank outside quotes separates items as a comma does.
  }
  return items;
}

}  // namespace twrt::commatext
