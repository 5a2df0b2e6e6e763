/*
 * Filters typed characters in a numeric edit and derives its width from the widest value it can
 * hold. The filter and the width share NumKeyAllowed, so a change to the permitted characters also
 * changes the size. The width flows from WidestValue through sizeHint to minimumSizeHint.
 */
#include "frame/RightEdit.h"

#include <QKeyEvent>
#include <QVariant>
#include <string_view>

bool NumKeyAllowed(TNumKeys keys, char32_t ch) {
  if (keys == TNumKeys::Any) return true;
  if (ch == U'\b' || (ch >= U'0' && ch <= U'9')) return true;
  if (ch == U'.') return keys == TNumKeys::Decimal || keys == TNumKeys::SignedDecimal;
  if (ch == U'-') return keys == TNumKeys::SignedDigits || keys == TNumKeys::SignedDecimal;
  return false;
}

namespace {

constexpr const char* kWidestProperty = "widestValue";
// Edits this short hold numbers; longer ones (names, addresses) keep the usual width.
constexpr int kShortLength = 12;

QString WidestChar(const QLineEdit& edit, TNumKeys keys) {
  const QFontMetrics fm(edit.font());
  QChar best = u'0';
  for (char c : std::string_view("0123456789.-")) {
    // Without a filter all twelve candidates count, as for SignedDecimal; with Digits the point
    // and the minus sign are left out.
    if (!NumKeyAllowed(keys == TNumKeys::Any ? TNumKeys::SignedDecimal : keys, static_cast<char32_t>(c))) continue;
    if (fm.horizontalAdvance(QChar(c)) > fm.horizontalAdvance(best)) best = QChar(c);
  }
  return QString(best);
}

}  // namespace

QString WidestValue(const QLineEdit& edit) {
  const QVariant declared = edit.property(kWidestProperty);
  if (declared.isValid()) return declared.toString();
  // A length of 6 gives six copies of the widest character. Longer numeric edits and plain line
  // edits fall through to their current text.
  if (auto* r = qobject_cast<const TRightEdit*>(&edit); r && r->maxLength() <= kShortLength)
    return WidestChar(edit, r->NumKeys()).repeated(r->maxLength());
  return edit.text();
}

void SetWidestValue(QLineEdit& edit, const QString& value) {
  edit.setProperty(kWidestProperty, value);
  if (qobject_cast<TRightEdit*>(&edit)) {
    // With a fixed horizontal policy a layout uses the size hint as the exact width; the vertical
    // policy stays as it was.
    edit.setSizePolicy(QSizePolicy::Fixed, edit.sizePolicy().verticalPolicy());
    edit.updateGeometry();
  }
}

void TRightEdit::SetLength(int length) {
  setMaxLength(length);
  if (length <= kShortLength) setSizePolicy(QSizePolicy::Fixed, sizePolicy().verticalPolicy());
  updateGeometry();
}

void TRightEdit::SetLeastWidth(int width) {
  least_ = width;
  updateGeometry();
}

QSize TRightEdit::sizeHint() const {
  QSize s = QLineEdit::sizeHint();
  if (!property(kWidestProperty).isValid() && maxLength() > kShortLength) return s.expandedTo(QSize(least_, 0));
  // The usual hint is seventeen x wide: the widest value and the cursor take their place.
  const QFontMetrics fm(font());
  // With an x of 7 pixels and a widest value of 48, the hint changes by 48 + 2 - 119, so it
  // shrinks by 69.
  s.rwidth() += fm.horizontalAdvance(WidestValue(*this)) + 2 - 17 * fm.horizontalAdvance(QLatin1Char('x'));
  return s.expandedTo(QSize(least_, 0));
}

QSize TRightEdit::minimumSizeHint() const {
  QSize s = QLineEdit::minimumSizeHint();
  // The minimum equals the hint, so a tight layout cannot cut off part of the value.
  if (property(kWidestProperty).isValid() || maxLength() <= kShortLength) s.setWidth(sizeHint().width());
  return s;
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
      // Control characters such as Tab, Enter and Delete go on to QLineEdit, which handles them as
      // editing keys.
      bool control = ch < 0x20 || ch == 0x7f;
      if (!control && !NumKeyAllowed(keys_, ch)) {
        e->accept();  // swallowed, as if never typed
        return;
      }
    }
  }
  QLineEdit::keyPressEvent(e);
}
