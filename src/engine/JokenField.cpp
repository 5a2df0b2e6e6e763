/*
 * Formats, bounds and writes one field of a condition record through a variant of typed pointers,
 * so the pointer type alone selects the conversion. A caller checks its number against boundsOf
 * before storeNumber, which casts without checking. The pointers lead into the record itself, so
 * they hold only while it lives.
 */
#include "engine/JokenField.h"

#include <limits>

#include "platform/DateTime.h"

namespace twrt::joken {

std::string formatField(const FieldRef& field) {
  struct {
    std::string operator()(std::string* f) const { return *f; }
    std::string operator()(bool* f) const { return *f ? "1" : "0"; }
    std::string operator()(int64_t* f) const { return fmt::fixed4(*f); }
    // std::to_string takes the byte as an int, so 7 becomes "7" and not a control character.
    std::string operator()(uint8_t* f) const { return std::to_string(*f); }
    std::string operator()(uint16_t* f) const { return std::to_string(*f); }
    std::string operator()(int32_t* f) const { return std::to_string(*f); }
    std::string operator()(Kakeshiki* f) const { return std::to_string(CodeOf(*f)); }
  } v;
  return std::visit(v, field);
}

Bounds boundsOf(const FieldRef& field) {
  struct {
    Bounds operator()(std::string*) const { return {0, 0}; }
    Bounds operator()(bool*) const { return {0, 1}; }
    Bounds operator()(uint8_t*) const { return {0, UINT8_MAX}; }
    Bounds operator()(uint16_t*) const { return {0, UINT16_MAX}; }
    Bounds operator()(int32_t*) const { return {INT32_MIN, INT32_MAX}; }
    Bounds operator()(int64_t*) const { return {INT64_MIN, INT64_MAX}; }
    // Wider than the listed bet types, so an unlisted code also passes a check against these
    // bounds.
    Bounds operator()(Kakeshiki*) const { return {INT32_MIN, INT32_MAX}; }
  } v;
  return std::visit(v, field);
}

void storeNumber(const FieldRef& field, int64_t value) {
  struct {
    int64_t value;
    // A text stays unchanged without an error; isText tells such fields apart beforehand.
    void operator()(std::string*) const {}
    void operator()(bool* f) const { *f = value != 0; }
    // Unchecked, 300 would be stored as 44.
    void operator()(uint8_t* f) const { *f = static_cast<uint8_t>(value); }
    void operator()(uint16_t* f) const { *f = static_cast<uint16_t>(value); }
    void operator()(int32_t* f) const { *f = static_cast<int32_t>(value); }
    void operator()(int64_t* f) const { *f = value; }
    // The record keeps any code it holds; the routines name only the listed bet types.
    void operator()(Kakeshiki* f) const { *f = static_cast<Kakeshiki>(static_cast<int32_t>(value)); }
  } v{value};
  std::visit(v, field);
}

bool isText(const FieldRef& field) { return std::holds_alternative<std::string*>(field); }
bool isFixed(const FieldRef& field) { return std::holds_alternative<int64_t*>(field); }

std::vector<FieldRef> ruleFields(TTaishoUmaRule& r, bool withTanshoKitaichi) {
  std::vector<FieldRef> f = {&r.RuleNumOrder1, &r.RuleNumOrder2, &r.RitsuKubun, &r.Ritsu1, &r.Ritsu2};
  // The optional pair sits in the middle, so HeikinTekichuRitsu is at index 7 with it and 5
  // without.
  if (withTanshoKitaichi) {
    f.push_back(&r.TanshoKitaichi1);
    f.push_back(&r.TanshoKitaichi2);
  }
  f.push_back(&r.HeikinTekichuRitsu);
  f.push_back(&r.HeikinTekichuRitsuKeisu1);
  f.push_back(&r.HeikinTekichuRitsuKeisu2);
  return f;
}

}  // namespace twrt::joken
