#pragma once
#include <QLineEdit>

// Which typed characters a numeric input lets through. Every filter lets through digits and backspace;
// editing keys without a character (arrows, Delete, Tab, shortcuts) always pass.
enum class TNumKeys {
  Any,            // no filter
  Digits,         // 0-9
  Decimal,        // 0-9 and "."
  SignedDigits,   // 0-9 and "-"
  SignedDecimal,  // 0-9, "." and "-"
};

// True when `keys` lets the typed character `ch` through.
bool NumKeyAllowed(TNumKeys keys, char32_t ch);

// The widest value an edit takes: the one its window declared, else for a numeric input of a short length as
// many of its widest permitted character as it holds, else its text.
QString WidestValue(const QLineEdit& edit);
// Declares the widest value of an edit (a date, the largest amount); a TRightEdit sizes itself to it.
void SetWidestValue(QLineEdit& edit, const QString& value);

// Single-line edit with right-aligned text, the program's numeric input. A short one (or one with a declared
// widest value) is as wide as its widest value in its font, and keeps that width in a layout.
class TRightEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TRightEdit(QWidget* parent = nullptr);
  explicit TRightEdit(TNumKeys keys, QWidget* parent = nullptr);

  void SetNumKeys(TNumKeys keys);
  TNumKeys NumKeys() const { return keys_; }
  // At most `length` characters; a short edit takes its width from it.
  void SetLength(int length);
  // A width the edit never goes below, whatever its font.
  void SetLeastWidth(int width);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TNumKeys keys_ = TNumKeys::Any;
  int least_ = 0;
};
