/*
 * Sets up a race object and returns it to an empty state between races. The constructor takes the
 * settings, reserves buffers, opens the tables and ends in ClearRace; SetRaceKey runs the same
 * clearing before storing a new key, so one object serves race after race. The stored key then
 * heads the detail text of logged errors.
 */
#include "engine/ClassRace.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/Db.h"

TRaceSettings TRaceSettings::FromConfig(const TConfig& c) {
  TRaceSettings s;
  s.AppPath = c.AppPath;
  s.DBPath = c.DBPath;
  s.KakeshikiKijunDate = c.KakeshikiKijunDate;
  s.DenmaFukushoTekiyo = c.DenmaFukushoTekiyo;
  s.DenmaWideTekiyo = c.DenmaWideTekiyo;
  s.SetMaxOddsSanrentan = c.SetMaxOddsSanrentan;
  s.TotalHyosuTansyo = c.TotalHyosuTansyo;
  s.TotalHyosuUmaren = c.TotalHyosuUmaren;
  s.TotalHyosuUmatan = c.TotalHyosuUmatan;
  s.TotalHyosuSanrenpuku = c.TotalHyosuSanrenpuku;
  s.TotalHyosuSanrentan = c.TotalHyosuSanrentan;
  s.TanshoRitsuChoseiOption = c.TanshoRitsuChoseiOption;
  s.TanshoRitsuGensanKeisu = twrt::FixCoef(c.TanshoRitsuGensanKeisu);
  s.TanshoRitsuGosaHosei = twrt::FixCoef(c.TanshoRitsuGosaHosei);
  s.MinTanshoRitsu = twrt::FixRate(c.MinTanshoRitsu);
  return s;
}

std::string ExceptionText(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  // __cxa_demangle returns a malloc buffer, hence std::free as the deleter; on a nonzero status
  // the mangled name is used instead.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  const std::string name = status == 0 && demangled ? demangled.get() : mangled;
  return name + " " + twrt::errorText(e);
}

TRace::TRace(uint8_t mode, TdmdHL& dm, TErrorLog& log, TRaceSettings settings)
    : Settings(std::move(settings)), Mode(mode), dm_(dm), log_(log) {
  // Room for every text and the win-rate list, so that reloading a race allocates nothing.
  for (std::string* s : {&DataKubun, &JoCode, &HassoJikoku, &CourseKubun, &JoName, &BabaJotai, &JokenName, &JuryoName,
                         &OddsKubun, &OddsJikoku})
    s->reserve(64);
  TanshoRitsuList.reserve(kMaxUma);
  openTables();
  ClearRace();
}

// TorokuTosu, ShussoTosu, the ticket list and the cells' hit rates and expected values are not
// reset here and keep their last contents until set again.
void TRace::ClearRace() {
  FukushoChakubarai = -1;
  Waku.fill(RaceWakuWork{});
  Uma.fill(RaceUmaWork{});
  OddsKubun.clear();
  OddsJikoku.clear();
  // Also takes Fukusho, whose derived cells bind to the base type; only Odds is touched.
  auto clearOdds = [](auto& cells) {
    for (RaceKumibanWork& c : cells) c.Odds = twrt::Odds10{};
  };
  clearOdds(Tansho);
  clearOdds(YosoTansho);
  clearOdds(Fukusho);
  noteTripleWrites();
  // Only the rows handed out for writing since the last clear can hold odds.
  Wakuren.forEachMarked(clearOdds);
  Umaren.forEachMarked(clearOdds);
  Wide.forEachMarked(clearOdds);
  Umatan.forEachMarked(clearOdds);
  // The triple tables nest one level deeper: each first leg holds rows by second leg, so the rows
  // are cleared one by one.
  auto clearPlane = [&](auto& plane) {
    for (auto& r : plane) clearOdds(r);
  };
  Sanrenpuku.forEachMarked(clearPlane);
  Sanrentan.forEachMarked(clearPlane);
  Hatsubai.fill(0);
  Hyosu.fill(0);
  KaisaiDate = twrt::Date{};
  JoCode.clear();
  RaceNo = 0;
}

void TRace::SetRaceKey(const std::string& joCode, uint8_t raceNo, const twrt::Date& kaisaiDate) {
  // Must come first, as it empties the key fields; joCode must therefore not refer to this
  // object's own JoCode.
  ClearRace();
  JoCode = joCode;
  RaceNo = raceNo;
  KaisaiDate = kaisaiDate;
}

void TRace::SetTosu(uint8_t torokuTosu, uint8_t shussoTosu) {
  TorokuTosu = torokuTosu;
  ShussoTosu = shussoTosu;
}

// Counts from the card and ignores the ShussoTosu field: 16 registered horses, two with a nonzero
// Status, give 14.
uint8_t TRace::GetShussoTosu() const {
  int n = TorokuTosu;
  for (int h = 1; h <= TorokuTosu; ++h)
    if (Uma[h].Status != 0) --n;
  return static_cast<uint8_t>(n);
}

std::string TRace::RaceKeyDetail() const {
  return "開催日 = " + twrt::fmt::shortDate(KaisaiDate) + "\r\n競馬場 = " + JoCode +
         "\r\nレース番号 = " + std::to_string(RaceNo);
}

void TRace::logRaceError(int code, const std::string& process, const std::string& content,
                         const std::string& more) const {
  log_.AddErrorLog(code, process, content, more.empty() ? RaceKeyDetail() : RaceKeyDetail() + "\r\n" + more);
}
