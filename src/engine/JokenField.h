#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/TaishoUmaRule.h"
#include "frame/UnitGeneral.h"

// Field references shared by the key table of the condition file and the item table of the comma text.
namespace twrt::joken {

// A field of a condition record: text, flag, byte, 16-bit, 32-bit, fixed point with four decimals (x 10000),
// or a bet type (stored as its 32-bit code).
using FieldRef = std::variant<std::string*, bool*, uint8_t*, uint16_t*, int32_t*, int64_t*, Kakeshiki*>;

// The field in its stored form: texts as they are, flags "1" or "0", integers in decimal, fixed point
// as a plain decimal with "." ("1.25", "-0.5", "0.0001").
std::string formatField(const FieldRef& field);

// Smallest and largest value of an integer field (flags 0 to 1; fixed point the 64-bit range).
struct Bounds {
  int64_t lo;
  int64_t hi;
};
Bounds boundsOf(const FieldRef& field);
// Stores a number into a numeric field (flags: non-zero is true); the caller has checked the bounds.
void storeNumber(const FieldRef& field, int64_t value);
bool isText(const FieldRef& field);
bool isFixed(const FieldRef& field);

// The fields of a rule group in their stored order: rank from, rank to, rate kind, rate from, rate to,
// (単勝 expected value from, to,) average switch, coefficient from, coefficient to.
std::vector<FieldRef> ruleFields(TTaishoUmaRule& rule, bool withTanshoKitaichi);

}  // namespace twrt::joken
