/*
 * Looks a text up in the loaded Qt translation file first and turns to a small built-in table only
 * when that gives nothing and the file's language is Japanese. The table is matched on context and
 * source text together, so the same word under another context stays untranslated.
 */
#include "platform/QtTexts.h"

#include <cstring>

namespace twrt {
namespace {

struct Text {
  const char* context;
  const char* source;
  const char* japanese;
};

// Texts that Qt 6 moved to contexts its Japanese file does not have yet.
constexpr Text kSupplement[] = {
    {"QAbstractFileIconProvider", "Folder", "フォルダ"},
    {"QAbstractFileIconProvider", "File Folder", "ファイル フォルダ"},
    {"QAbstractFileIconProvider", "File", "ファイル"},
    {"QAbstractFileIconProvider", "Drive", "ドライブ"},
    {"QAbstractFileIconProvider", "Shortcut", "ショートカット"},
    {"QAbstractFileIconProvider", "Alias", "エイリアス"},
    {"QAbstractFileIconProvider", "Unknown", "不明"},
};

// Takes the bare code or one with a region after either separator, such as ja_JP or ja-JP, but not
// a longer code that merely begins with the same letters, such as jav.
bool japanese(const QString& language) {
  return language == "ja" || language.startsWith("ja_") || language.startsWith("ja-");
}

}  // namespace

QString QtTexts::translate(const char* context, const char* sourceText, const char* disambiguation, int n) const {
  QString t = QTranslator::translate(context, sourceText, disambiguation, n);
  if (!t.isEmpty() || !context || !sourceText || !japanese(language())) return t;
  for (const Text& s : kSupplement)
    if (std::strcmp(s.context, context) == 0 && std::strcmp(s.source, sourceText) == 0)
      return QString::fromUtf8(s.japanese);
  return t;
}

// With Japanese as its language the translator counts as filled even when Qt's part holds no text,
// because the table can still answer.
bool QtTexts::isEmpty() const { return QTranslator::isEmpty() && !japanese(language()); }

}  // namespace twrt
