// Vote-line legs and their ticket text.
#include "autovote/UnitTohyoLine.h"

namespace {

std::string umabanBits(int umaban, std::size_t legLength, int maxUmaban) {
  std::string leg(legLength, '0');
  // Number n sits at index n - 1, so 3 gives "0010...". Zero, a negative number or one above the
  // maximum leaves the leg blank, so flags 17 to 24 of a local leg stay "0".
  if (umaban >= 1 && umaban <= maxUmaban) leg[static_cast<std::size_t>(umaban) - 1] = '1';
  return leg;
}

}  // namespace

std::string IpatUmabanBits(int umaban) { return umabanBits(umaban, kIpatLine.legLength, kIpatLine.maxUmaban); }

std::string RakutenUmabanBits(int umaban) { return umabanBits(umaban, kRakutenLine.legLength, kRakutenLine.maxUmaban); }

std::string UmabanBitsToText(Kakeshiki kakeshiki, std::string_view leg1, std::string_view leg2, std::string_view leg3) {
  const char* separator = kakeshiki == Kakeshiki::Umatan || kakeshiki == Kakeshiki::Sanrentan ? ">" : "-";
  std::string text = FlagsToUmabanList(leg1);
  for (std::string_view leg : {leg2, leg3}) {
    const std::string list = FlagsToUmabanList(leg);
    // The separator goes in front of a filled leg, so empty second and third legs leave no
    // trailing mark.
    if (!list.empty()) text += separator + list;
  }
  return text;
}
