#include "frame/RightEdit.h"

#include <QKeyEvent>

bool NumKeyAllowed(TNumKeys keys, char32_t ch) {
  if (keys == TNumKeys::Any) return true;
  if (ch == U'\b' || (ch >= U'0' && ch <= U'9')) return true;
  if (ch == U'.') return keys == TNumKeys::Decimal || keys == TNumKeys::SignedDecimal;
  if (ch == U'-') return keys == TNumKeys::SignedDigits || keys == TNumKeys::SignedDecimal;
  return false;
}

TRightEdit::TRightEdit(QWidget* parent) : QLineEdit(parent) { setAlignment(Qt::AlignRight | Qt::AlignVCenter); }

TRightEdit::TRightEdit(TNumKeys keys, QWidget* parent) : TRightEdit(parent) { SetNumKeys(keys); }

void TRightEdit::SetNumKeys(TNumKeys keys) {
  keys_ = keys;
  // Composed input (full-width digits and the like) would pass around the key filter.
  setAttribute(Qt::WA_InputMethodEnabled, keys == TNumKeys::Any);
}

void TRightEdit::keyPressEvent(QKeyEvent* e) {
  // Shortcuts (select all, copy, paste, undo) are no typed characters.
  bool shortcut = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (keys_ != TNumKeys::Any && !shortcut) {
    for (char32_t ch : e->text().toUcs4()) {
      bool control = ch < 0x20 || ch == 0x7f;
      if (!control && !NumKeyAllowed(keys_, ch)) {
        e->accept();  // swallowed, as if never typed
        return;
      }
    }
  }
  QLineEdit::keyPressEvent(e);
}
