#pragma once
#include <QTranslator>

namespace twrt {

// Qt's own texts (buttons, file and folder dialogs) from the translation file it loads, and, while that
// file is Japanese, the Japanese of the texts Qt's file lacks: the kinds of the file-icon provider
// ("Folder", "File", "Drive" ...) that the file and folder dialogs show for every entry.
class QtTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override;
};

}  // namespace twrt
