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

// Single-line edit with right-aligned text, the program's numeric input.
class TRightEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TRightEdit(QWidget* parent = nullptr);
  explicit TRightEdit(TNumKeys keys, QWidget* parent = nullptr);

  void SetNumKeys(TNumKeys keys);
  TNumKeys NumKeys() const { return keys_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TNumKeys keys_ = TNumKeys::Any;
};
