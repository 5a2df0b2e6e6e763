#pragma once
// A message the loopback SMTP server received, taken apart: header fields, subject words and the body
// decoded from Base64 and ISO-2022-JP.
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/jconvert.h"

namespace twrt::test {

using Lines = std::vector<std::string>;

inline std::string unbase64(const std::string& s) {
  return QByteArray::fromBase64(QByteArray::fromStdString(s)).toStdString();
}

// The JIS bytes of one encoded word "=?ISO-2022-JP?B?...?=".
inline std::string wordBytes(const std::string& word) {
  const std::string head = "=?ISO-2022-JP?B?";
  EXPECT_EQ(word.rfind(head, 0), 0u) << word;
  EXPECT_EQ(word.substr(word.size() - 2), "?=") << word;
  return unbase64(word.substr(head.size(), word.size() - head.size() - 2));
}

inline std::string jisToUtf8(const std::string& jis) { return cp932::toUtf8(JisToSjis(jis)); }

// A received message taken apart.
struct Mail {
  std::string head, body;  // header lines (folded lines joined) and the body as sent

  explicit Mail(const std::string& data) {
    const std::size_t end = data.find("\r\n\r\n");
    head = data.substr(0, end + 2);
    body = data.substr(end + 4);
  }
  // The value of a header field, continuation lines joined by their blank.
  std::string field(const std::string& name) const {
    const std::string h = "\r\n" + head;
    const std::size_t at = h.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    std::string value;
    for (std::size_t p = at + name.size() + 4;;) {
      const std::size_t eol = h.find("\r\n", p);
      value += h.substr(p, eol - p);
      if (eol + 2 >= h.size() || h[eol + 2] != ' ') break;
      p = eol + 2;  // keeps the blank of the continuation
    }
    return value;
  }
  std::vector<std::string> subjectWords() const {
    std::vector<std::string> words;
    std::string s = field("Subject");
    for (std::size_t p = 0; p < s.size();) {
      const std::size_t e = s.find(' ', p);
      words.push_back(s.substr(p, e == std::string::npos ? std::string::npos : e - p));
      p = e == std::string::npos ? s.size() : e + 1;
    }
    return words;
  }
  std::string subject() const {
    std::string jis;
    for (const std::string& w : subjectWords()) jis += wordBytes(w);
    return jisToUtf8(jis);
  }
  Lines bodyLines() const {
    Lines lines;
    for (std::size_t p = 0; p < body.size();) {
      const std::size_t eol = body.find("\r\n", p);
      lines.push_back(body.substr(p, eol - p));
      p = eol + 2;
    }
    return lines;
  }
  std::string bodyJis() const {
    std::string joined;
    for (const std::string& l : bodyLines()) joined += l;
    return unbase64(joined);
  }
  std::string text() const { return jisToUtf8(bodyJis()); }
};

}  // namespace twrt::test
