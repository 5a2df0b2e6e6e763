// Vote-line legs and their ticket text.
#include "history/UnitTohyoLine.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/DateTime.h"
#include "platform/ResultCodes.h"

namespace {

std::string umabanBits(int umaban, std::size_t legLength, int maxUmaban) {
  std::string leg(legLength, '0');
  if (umaban >= 1 && umaban <= maxUmaban) leg[static_cast<std::size_t>(umaban) - 1] = '1';
  return leg;
}

// The parts both line layouts share, checked: mmdd + racecourse + race number, and the units "%.5d".
bool lineHead(const twrt::Date& runDate, std::string_view jo, int raceNo, const _TohyoKaimeWork& kaime, int maxUmaban,
              std::string& head, std::string& kosu) {
  if (!runDate.valid() || jo.size() != 2 ||
      !std::all_of(jo.begin(), jo.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  if (raceNo < 1 || raceNo > 99 || kaime.Kosu < 1 || kaime.Kosu > kMaxLineKosu) return false;
  if (kaime.Kakeshiki < Kakeshiki::Tansho || kaime.Kakeshiki > Kakeshiki::Sanrentan) return false;
  for (int uma : {kaime.Uma1, kaime.Uma2, kaime.Uma3})
    if (uma > maxUmaban) return false;
  char b[32];
  std::snprintf(b, sizeof b, "0%02d%02d%.2s%.2d", runDate.month, runDate.day, jo.data(), raceNo);
  head = b;
  std::snprintf(b, sizeof b, "%.5lld", static_cast<long long>(kaime.Kosu));
  kosu = b;
  return true;
}

}  // namespace

std::string IpatUmabanBits(int umaban) { return umabanBits(umaban, kIpatLine.legLength, kIpatLine.maxUmaban); }

std::string RakutenUmabanBits(int umaban) { return umabanBits(umaban, kRakutenLine.legLength, kRakutenLine.maxUmaban); }

std::string UmabanBitsToText(Kakeshiki kakeshiki, std::string_view leg1, std::string_view leg2, std::string_view leg3) {
  const char* separator = kakeshiki == Kakeshiki::Umatan || kakeshiki == Kakeshiki::Sanrentan ? ">" : "-";
  std::string text = FlagsToUmabanList(leg1);
  for (std::string_view leg : {leg2, leg3}) {
    const std::string list = FlagsToUmabanList(leg);
    if (!list.empty()) text += separator + list;
  }
  return text;
}

int IpatTohyoLine(const twrt::Date& runDate, std::string_view jo, int raceNo, const _TohyoKaimeWork& kaime,
                  std::string& line) {
  std::string head, kosu;
  if (!lineHead(runDate, jo, raceNo, kaime, kIpatLine.maxUmaban, head, kosu)) return rc::Invalid;
  line = head + "0" + std::to_string(CodeOf(kaime.Kakeshiki)) + IpatUmabanBits(kaime.Uma1) +
         IpatUmabanBits(kaime.Uma2) + IpatUmabanBits(kaime.Uma3) + kosu + "00";
  return rc::Ok;
}

int RakutenTohyoLine(const twrt::Date& runDate, std::string_view jo, int raceNo, const _TohyoKaimeWork& kaime,
                     std::string& line) {
  std::string head, kosu, narCode;
  if (!lineHead(runDate, jo, raceNo, kaime, kRakutenLine.maxUmaban, head, kosu)) return rc::Invalid;
  ToNarKakeshikiCode(std::to_string(CodeOf(kaime.Kakeshiki)), narCode);
  if (narCode.size() != 1) return rc::Invalid;
  line = head + narCode + "0" + RakutenUmabanBits(kaime.Uma1) + RakutenUmabanBits(kaime.Uma2) +
         RakutenUmabanBits(kaime.Uma3) + kosu + "00";
  return rc::Ok;
}

// ---------------------------------------------------------------------------------------------
// Buckets

void _TohyoMatomeWork::Init(std::size_t n) {
  Lines.assign(n, std::string());
  Count = 0;
}

int _TohyoMatomeWork::Add(std::string line) {
  if (line.empty()) return rc::Invalid;
  const std::size_t free = inUse();
  if (free == Lines.size() || Count == std::numeric_limits<int32_t>::max()) return rc::ListFull;
  Lines[free] = std::move(line);
  ++Count;
  return rc::Ok;
}

namespace {
std::size_t firstEmpty(const std::vector<std::string>& lines) {
  return static_cast<std::size_t>(
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); }) - lines.begin());
}
}  // namespace

std::size_t _TohyoMatomeWork::inUse() const { return firstEmpty(Lines); }

std::vector<std::string> _TohyoMatomeWork::LinesInUse() const {
  return std::vector<std::string>(Lines.begin(), Lines.begin() + static_cast<std::ptrdiff_t>(inUse()));
}

std::vector<std::string> TohyoCallLines(const std::vector<std::string>& lines, std::size_t call) {
  const std::size_t end = firstEmpty(lines);
  if (call >= end / kTohyoLinesPerCall + 1) return {};
  const std::size_t first = call * kTohyoLinesPerCall;
  const std::size_t last = std::min(end, first + kTohyoLinesPerCall);
  if (first >= last) return {};
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                  lines.begin() + static_cast<std::ptrdiff_t>(last));
}

std::vector<std::string> _TohyoMatomeWork::CallLines(std::size_t call) const { return TohyoCallLines(Lines, call); }

// ---------------------------------------------------------------------------------------------
// The race of a history row

std::string TohyoRowRace::Key() const {
  char rr[16];
  std::snprintf(rr, sizeof rr, "%.2d", raceNo);
  return ymd + jo + rr;
}

std::optional<TohyoRowRace> ReadTohyoRowRace(const std::vector<std::string>& f, std::string* why) {
  constexpr std::size_t fMarker = 0, fDate = 5, fJo = 6, fRace = 7;
  const auto refuse = [&](std::string reason) -> std::optional<TohyoRowRace> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (f.size() <= fRace) return refuse("項目数が不足しています (" + std::to_string(f.size()) + ")");
  if (!twrt::parse::ymd(f[fDate])) return refuse("開催日が不正です : " + f[fDate]);
  const std::string& jo = f[fJo];
  if (jo.size() != 2 || !std::all_of(jo.begin(), jo.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return refuse("競馬場コードが不正です : " + jo);
  const std::optional<int64_t> raceNo = twrt::parse::integer(f[fRace]);
  if (!raceNo || *raceNo < 1 || *raceNo > 99) return refuse("レース番号が不正です : " + f[fRace]);
  TohyoRowRace race{f[fDate], jo, static_cast<int>(*raceNo)};
  const std::string& marker = f[fMarker];
  if (marker.size() >= 19)
    if (const std::optional<int64_t> t = twrt::parse::integer(std::string_view(marker).substr(12, 6));
        t && *t >= 0 && *t <= 235959)
      race.startTime = static_cast<int32_t>(*t);
  return race;
}
