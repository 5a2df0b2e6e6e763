#include "frame/ClassConfig.h"

#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

TConfig* Config = nullptr;

namespace {

using twrt::DateTime;

constexpr char kSystem[] = "System";
constexpr char kDatabase[] = "Database";
constexpr char kUmaConn[] = "UmaConn";
constexpr char kCurrent[] = "CurrentInformation";
constexpr char kCustom[] = "CustomSetting";
constexpr char kColWidths[] = "ColWidths";
constexpr char kIpat[] = "Ipat";
constexpr char kNar[] = "NAR";

constexpr char kReadError[] = "SYSTEM-ERROR\r\n設定ファイル読込エラー";
constexpr char kWriteError[] = "SYSTEM-ERROR\r\n設定ファイル書込エラー";

// Defaults that depend on the program folder or the clock.
enum class Dyn { BackupDir, PrevMonth, WeekAgo, MonthAgo, Yesterday };

using Field = std::variant<std::string TConfig::*, int32_t TConfig::*, uint8_t TConfig::*, uint16_t TConfig::*,
                           bool TConfig::*, DateTime TConfig::*, int64_t TConfig::*>;
using Default = std::variant<int64_t, const char*, Dyn>;

struct Key {
  const char* section;
  const char* name;
  Field field;
  Default def;
};

#define KEY(section, name, def) Key{section, #name, &TConfig::name, def}

// Every key of twrt.ini in reading and writing order.
const std::vector<Key>& keys() {
  static const std::vector<Key> table = {
      KEY(kSystem, BackUpDir, Dyn::BackupDir),
      KEY(kDatabase, DatabaseDriver, "Access"),
      KEY(kUmaConn, UmaConnCheckMonth, Dyn::PrevMonth),
      KEY(kCurrent, RACE, Dyn::WeekAgo),
      KEY(kCurrent, RACENV, Dyn::WeekAgo),
      KEY(kCurrent, FormMainTop, 0),
      KEY(kCurrent, FormMainLeft, 0),
      KEY(kCurrent, FormMainHeight, 740),
      KEY(kCurrent, FormMainWidth, 1024),
      KEY(kCurrent, FormMainMaximize, true),
      KEY(kCurrent, ChildFormMaximize, false),
      KEY(kCurrent, FormBakenSimulationHeight, 0),
      KEY(kCurrent, FormBakenSimulationWidth, 0),
      KEY(kCurrent, FormShushiKanriHeight, 0),
      KEY(kCurrent, FormShushiKanriWidth, 0),
      KEY(kCurrent, FormAutoHandleHeight, 0),
      KEY(kCurrent, FormAutoHandleWidth, 0),
      KEY(kCurrent, FormAutoHandlePnlShuryoJokenHeight, 83),
      KEY(kSystem, LogOutput, true),
      KEY(kSystem, AutoDelete, true),
      KEY(kSystem, LogHozonKikan, 7),
      KEY(kSystem, SokuhoDataHozonKikan, 14),
      KEY(kCustom, MainToolBarVisible, false),
      KEY(kDatabase, CommitKensuJV, 500),
      KEY(kCustom, DenmaFukushoTekiyo, 0),
      KEY(kCustom, DenmaWideTekiyo, 0),
      KEY(kCustom, TotalHyosuTansyo, 50),
      KEY(kCustom, TotalHyosuUmaren, 170),
      KEY(kCustom, TotalHyosuUmatan, 250),
      KEY(kCustom, TotalHyosuSanrenpuku, 400),
      KEY(kCustom, TotalHyosuSanrentan, 1600),
      KEY(kCustom, SetMaxOddsSanrentan, false),
      KEY(kCustom, SimulationEndSound, false),
      KEY(kCustom, SimulationEndSoundFileName, ""),
      KEY(kCustom, HaibunTekichuRitsuKubun, 2),
      KEY(kCustom, RaceTekichuRitsu100, false),
      KEY(kCustom, TanshoRitsuChoseiOption, 0),
      KEY(kCustom, TanshoRitsuGensanKeisu, 10000),
      KEY(kCustom, TanshoRitsuGosaHosei, 10000),
      KEY(kCustom, MinTanshoRitsu, 1000),
      KEY(kCustom, SimulationJokenYY1, ""),
      KEY(kCustom, SimulationJokenMM1, ""),
      KEY(kCustom, SimulationJokenDD1, ""),
      KEY(kCustom, SimulationJokenYY2, ""),
      KEY(kCustom, SimulationJokenMM2, ""),
      KEY(kCustom, SimulationJokenDD2, ""),
      KEY(kCustom, SimulationJokenJRAFlagIndex, 0),
      KEY(kCustom, SimulationJokenJomeiIndex, -1),
      KEY(kCustom, SimulationJokenTrackIndex, -1),
      KEY(kCustom, SimulationJokenKyori1, ""),
      KEY(kCustom, SimulationJokenKyori2, ""),
      KEY(kCustom, SimulationJokenKyoriRange, false),
      KEY(kCustom, SimulationJokenBabaJotai1, true),
      KEY(kCustom, SimulationJokenBabaJotai2, true),
      KEY(kCustom, SimulationJokenBabaJotai3, true),
      KEY(kCustom, SimulationJokenBabaJotai4, true),
      KEY(kCustom, SimulationJokenShubetsuIndex, -1),
      KEY(kCustom, SimulationJokenJokenIndex, -1),
      KEY(kCustom, SimulationJokenJuryoIndex, -1),
      KEY(kCustom, SimulationJokenTosu1, ""),
      KEY(kCustom, SimulationJokenTosu2, ""),
      KEY(kCustom, SimulationJokenTosuRange, false),
      KEY(kCustom, SimulationJokenRaceNo1, ""),
      KEY(kCustom, SimulationJokenRaceNo2, ""),
      KEY(kCustom, SimulationJokenKakeshikiIndex, -1),
      KEY(kCustom, SimulationJokenDaiyoEnabled, false),
      KEY(kCustom, SimulationJokenTekichuRitsu1, ""),
      KEY(kCustom, SimulationJokenTekichuRitsu2, ""),
      KEY(kCustom, SimulationJokenTekichuRitsuRange, false),
      KEY(kCustom, SimulationJokenKitaichi1, ""),
      KEY(kCustom, SimulationJokenKitaichi2, ""),
      KEY(kCustom, SimulationJokenKitaichiRange, false),
      KEY(kCustom, SimulationJokenOdds1, ""),
      KEY(kCustom, SimulationJokenOdds2, ""),
      KEY(kCustom, SimulationJokenOddsRange, false),
      KEY(kCustom, SimulationJokenTekichuRitsuGokei1, ""),
      KEY(kCustom, SimulationJokenTekichuRitsuGokei2, ""),
      KEY(kCustom, SimulationJokenTekichuRitsuGokeiRange, false),
      KEY(kCustom, SimulationJokenHeikinTekichuRitsuEnabled, false),
      KEY(kCustom, SimulationJokenHeikinTekichuRitsuKeisu, ""),
      KEY(kCustom, SimulationJokenHeikinTekichuRitsuKeisu2, ""),
      KEY(kCustom, SimulationJokenHeikinTekichuRitsuRange, false),
      KEY(kCustom, SimulationJokenKitaichiGokei1, ""),
      KEY(kCustom, SimulationJokenKitaichiGokei2, ""),
      KEY(kCustom, SimulationJokenKitaichiGokeiRange, false),
      KEY(kCustom, SimulationJokenKingakuHaibunIndex, 0),
      KEY(kCustom, SimulationJokenHaibunKingaku, ""),
      KEY(kCustom, SimulationJokenShukeiTanniIndex, 0),
      KEY(kCustom, SimulationJokenTekichuRitsuGokeiTHTREnabled, false),
      KEY(kCustom, SimulationJokenTekichuRitsuGokeiTHTR1, ""),
      KEY(kCustom, SimulationJokenTekichuRitsuGokeiTHTR2, ""),
      KEY(kCustom, SimulationJokenTekichuRitsuGokeiTHTRRange, false),
      KEY(kCustom, SimulationJokenTekichuRitsuChoseiOption, 0),
      KEY(kCustom, SimulationJokenTekichuRitsuGensanKeisu, 10000),
      KEY(kCustom, SimulationJokenTekichuRitsuChoseiKeisu, 10000),
      KEY(kCustom, SimulationJokenHoshiki, 0),
      KEY(kCustom, SimulationJokenTanshoRitsuKeisanIndex, 0),
      KEY(kCustom, SimulationJokenTanshoRitsuKeisan, -1),
      KEY(kCustom, SimulationJokenTanshoRitsuKeisanFernlock, -1),
      KEY(kCustom, SimulationJokenTsuJoRuleNumOrder1, ""),
      KEY(kCustom, SimulationJokenTsuJoRuleNumOrder2, ""),
      KEY(kCustom, SimulationJokenTsuJoRitsuKubun, 0),
      KEY(kCustom, SimulationJokenTsuJoRitsu1, ""),
      KEY(kCustom, SimulationJokenTsuJoRitsu2, ""),
      KEY(kCustom, SimulationJokenTsuJoHeikinTekichuRitsu, false),
      KEY(kCustom, SimulationJokenTsuJoHeikinTekichuRitsuKeisu1, ""),
      KEY(kCustom, SimulationJokenTsuJoHeikinTekichuRitsuKeisu2, ""),
      KEY(kCustom, SimulationJokenNagashiJikuRuleNumOrder, ""),
      KEY(kCustom, SimulationJokenNagashiJikuRuleNumOrder2, ""),
      KEY(kCustom, SimulationJokenNagashiJikuRitsuKubun, 0),
      KEY(kCustom, SimulationJokenNagashiJikuRitsu1, ""),
      KEY(kCustom, SimulationJokenNagashiJikuRitsu2, ""),
      KEY(kCustom, SimulationJokenNagashiJikuTanshoKitaichi1, ""),
      KEY(kCustom, SimulationJokenNagashiJikuTanshoKitaichi2, ""),
      KEY(kCustom, SimulationJokenNagashiJikuHeikinTekichuRitsu, false),
      KEY(kCustom, SimulationJokenNagashiJikuHeikinTekichuRitsuKeisu1, ""),
      KEY(kCustom, SimulationJokenNagashiJikuHeikinTekichuRitsuKeisu2, ""),
      KEY(kCustom, SimulationJokenNagashiAiteRuleNum1, ""),
      KEY(kCustom, SimulationJokenNagashiAiteRuleNum2, ""),
      KEY(kCustom, SimulationJokenNagashiAiteRitsuKubun, 0),
      KEY(kCustom, SimulationJokenNagashiAiteRitsu1, ""),
      KEY(kCustom, SimulationJokenNagashiAiteRitsu2, ""),
      KEY(kCustom, SimulationJokenNagashiAiteTanshoKitaichi1, ""),
      KEY(kCustom, SimulationJokenNagashiAiteTanshoKitaichi2, ""),
      KEY(kCustom, SimulationJokenNagashiAiteHeikinTekichuRitsu, false),
      KEY(kCustom, SimulationJokenNagashiAiteHeikinTekichuRitsuKeisu1, ""),
      KEY(kCustom, SimulationJokenNagashiAiteHeikinTekichuRitsuKeisu2, ""),
      KEY(kCustom, SimulationJokenNagashiMulti, false),
      KEY(kCustom, SimulationJokenBoxRuleNumOrder1, ""),
      KEY(kCustom, SimulationJokenBoxRuleNumOrder2, ""),
      KEY(kCustom, SimulationJokenBoxRitsuKubun, 0),
      KEY(kCustom, SimulationJokenBoxRitsu1, ""),
      KEY(kCustom, SimulationJokenBoxRitsu2, ""),
      KEY(kCustom, SimulationJokenBoxTanshoKitaichi1, ""),
      KEY(kCustom, SimulationJokenBoxTanshoKitaichi2, ""),
      KEY(kCustom, SimulationJokenBoxHeikinTekichuRitsu, false),
      KEY(kCustom, SimulationJokenBoxHeikinTekichuRitsuKeisu1, ""),
      KEY(kCustom, SimulationJokenBoxHeikinTekichuRitsuKeisu2, ""),
      KEY(kCustom, SimulationJokenFrmRuleNumOrder1_1, ""),
      KEY(kCustom, SimulationJokenFrmRuleNumOrder1_2, ""),
      KEY(kCustom, SimulationJokenFrmRitsuKubun1, 0),
      KEY(kCustom, SimulationJokenFrmRitsu1_1, ""),
      KEY(kCustom, SimulationJokenFrmRitsu1_2, ""),
      KEY(kCustom, SimulationJokenFrmTanshoKitaichi1_1, ""),
      KEY(kCustom, SimulationJokenFrmTanshoKitaichi1_2, ""),
      KEY(kCustom, SimulationJokenFrmHeikinTekichuRitsu1, false),
      KEY(kCustom, SimulationJokenFrmHeikinTekichuRitsuKeisu1_1, ""),
      KEY(kCustom, SimulationJokenFrmHeikinTekichuRitsuKeisu1_2, ""),
      KEY(kCustom, SimulationJokenFrmRuleNumOrder2_1, ""),
      KEY(kCustom, SimulationJokenFrmRuleNumOrder2_2, ""),
      KEY(kCustom, SimulationJokenFrmRitsuKubun2, 0),
      KEY(kCustom, SimulationJokenFrmRitsu2_1, ""),
      KEY(kCustom, SimulationJokenFrmRitsu2_2, ""),
      KEY(kCustom, SimulationJokenFrmTanshoKitaichi2_1, ""),
      KEY(kCustom, SimulationJokenFrmTanshoKitaichi2_2, ""),
      KEY(kCustom, SimulationJokenFrmHeikinTekichuRitsu2, false),
      KEY(kCustom, SimulationJokenFrmHeikinTekichuRitsuKeisu2_1, ""),
      KEY(kCustom, SimulationJokenFrmHeikinTekichuRitsuKeisu2_2, ""),
      KEY(kCustom, SimulationJokenFrmRuleNumOrder3_1, ""),
      KEY(kCustom, SimulationJokenFrmRuleNumOrder3_2, ""),
      KEY(kCustom, SimulationJokenFrmRitsuKubun3, 0),
      KEY(kCustom, SimulationJokenFrmRitsu3_1, ""),
      KEY(kCustom, SimulationJokenFrmRitsu3_2, ""),
      KEY(kCustom, SimulationJokenFrmTanshoKitaichi3_1, ""),
      KEY(kCustom, SimulationJokenFrmTanshoKitaichi3_2, ""),
      KEY(kCustom, SimulationJokenFrmHeikinTekichuRitsu3, false),
      KEY(kCustom, SimulationJokenFrmHeikinTekichuRitsuKeisu3_1, ""),
      KEY(kCustom, SimulationJokenFrmHeikinTekichuRitsuKeisu3_2, ""),
      KEY(kColWidths, ColShushiKanriDetailUkeNo, 56),
      KEY(kColWidths, ColShushiKanriDetailTime, 56),
      KEY(kColWidths, ColShushiKanriDetailJomei, 56),
      KEY(kColWidths, ColShushiKanriDetailRaceNo, 40),
      KEY(kColWidths, ColShushiKanriDetailKaime, 178),
      KEY(kColWidths, ColShushiKanriDetailTensu, 56),
      KEY(kColWidths, ColShushiKanriDetailTanka, 56),
      KEY(kColWidths, ColShushiKanriDetailKonyuKingaku, 82),
      KEY(kColWidths, ColShushiKanriDetailTekichu, 56),
      KEY(kColWidths, ColShushiKanriDetailHaraimodoshiKingaku, 82),
      KEY(kColWidths, ColShushiKanriDetailHenkanKingaku, 82),
      KEY(kColWidths, ColShushiKanriDetailBetShushi, 85),
      KEY(kCustom, ShushiKanriRaceHeight, 168),
      KEY(kCustom, DeleteRace, true),
      KEY(kCustom, DeleteOdds6, true),
      KEY(kCustom, DeleteOdds1, true),
      KEY(kCustom, DeleteHanro, true),
      KEY(kCustom, DeleteYY1, ""),
      KEY(kCustom, DeleteMM1, ""),
      KEY(kCustom, DeleteDD1, ""),
      KEY(kCustom, DeleteYY2, ""),
      KEY(kCustom, DeleteMM2, ""),
      KEY(kCustom, DeleteDD2, ""),
      KEY(kCustom, LatestDate, Dyn::MonthAgo),
      KEY(kIpat, AutoZandakaKanri, true),
      KEY(kIpat, IpatLatestKaishiKingaku, 0),
      KEY(kIpat, IpatLatestKonyuKingaku, 0),
      KEY(kIpat, IpatLatestHaraimodoshiKingaku, 0),
      KEY(kIpat, IpatLatestGendogaku, 0),
      KEY(kIpat, IpatLatestKonyuKanouKensu, 0),
      KEY(kIpat, IpatLatestUpdateTime, ""),
      KEY(kIpat, IpatLatestKanriDate, Dyn::Yesterday),
      KEY(kNar, NARLatestKaishiKingaku, 0),
      KEY(kNar, NARLatestKonyuKingaku, 0),
      KEY(kNar, NARLatestHaraimodoshiKingaku, 0),
      KEY(kNar, NARLatestGendogaku, 0),
      KEY(kNar, NARLatestKonyuKanouKensu, 0),
      KEY(kNar, NARLatestUpdateTime, ""),
      KEY(kNar, NARLatestKanriDate, Dyn::Yesterday),
  };
  return table;
}

#undef KEY

struct Resolved {
  std::string text;
  int64_t number = 0;
  DateTime stamp;
};

Resolved resolve(const Default& def, const std::string& appPath) {
  Resolved r;
  if (const auto* n = std::get_if<int64_t>(&def)) {
    r.number = *n;
  } else if (const auto* t = std::get_if<const char*>(&def)) {
    r.text = *t;
  } else {
    const DateTime now = twrt::now();
    switch (std::get<Dyn>(def)) {
      case Dyn::BackupDir: r.text = appPath + "/backup"; break;
      case Dyn::PrevMonth: r.text = twrt::fmt::ym(now.date.addMonths(-1)); break;
      case Dyn::WeekAgo: r.text = twrt::fmt::ymdhns(now.addDays(-7)); break;
      case Dyn::MonthAgo: r.text = twrt::fmt::ymdhns(now.addMonths(-1)); break;
      case Dyn::Yesterday: r.stamp = DateTime{now.date.addDays(-1)}; break;
    }
  }
  return r;
}

// A whole number inside [lo, hi]; `outside` is set for a number beyond it.
std::optional<int64_t> bounded(const std::optional<std::string>& stored, int64_t lo, int64_t hi, bool* outside) {
  if (!stored) return std::nullopt;
  auto n = twrt::parse::integer(*stored);
  if (!n) return std::nullopt;
  if (*n < lo || *n > hi) {
    if (outside) *outside = true;
    return std::nullopt;
  }
  return n;
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Reads one key into its field; a stored number outside a byte or 16-bit range gives the default and sets `bad`.
void readKey(TConfig& c, const Key& k, const std::optional<std::string>& stored, bool& bad) {
  const Resolved def = resolve(k.def, c.AppPath);
  std::visit(Overloaded{
                 [&](std::string TConfig::*f) { c.*f = stored ? *stored : def.text; },
                 [&](int32_t TConfig::*f) {
                   // Beyond 32 bits is no number of this key.
                   auto n = bounded(stored, INT32_MIN, INT32_MAX, nullptr);
                   c.*f = static_cast<int32_t>(n ? *n : def.number);
                 },
                 [&](uint8_t TConfig::*f) {
                   auto n = bounded(stored, 0, UINT8_MAX, &bad);
                   c.*f = static_cast<uint8_t>(n ? *n : def.number);
                 },
                 [&](uint16_t TConfig::*f) {
                   auto n = bounded(stored, 0, UINT16_MAX, &bad);
                   c.*f = static_cast<uint16_t>(n ? *n : def.number);
                 },
                 [&](bool TConfig::*f) {
                   auto n = stored ? twrt::parse::integer(*stored) : std::nullopt;
                   c.*f = n ? *n != 0 : def.number != 0;
                 },
                 [&](DateTime TConfig::*f) {
                   auto t = stored ? twrt::parse::dateTime(*stored) : std::nullopt;
                   c.*f = t && t->valid() ? *t : def.stamp;
                 },
                 [&](int64_t TConfig::*f) {
                   auto d = stored ? twrt::parse::decimal(*stored) : std::nullopt;
                   if (!d) {
                     c.*f = def.number;
                     return;
                   }
                   const double scaled = std::round(*d * 10000.0);
                   if (!(std::fabs(scaled) < 9.2e18)) {
                     bad = true;
                     c.*f = def.number;
                     return;
                   }
                   c.*f = static_cast<int64_t>(scaled);
                 },
             },
             k.field);
}

std::string valueText(const TConfig& c, const Key& k) {
  return std::visit(Overloaded{
                        [&](std::string TConfig::*f) { return c.*f; },
                        [&](bool TConfig::*f) { return std::string(c.*f ? "1" : "0"); },
                        [&](DateTime TConfig::*f) { return twrt::fmt::dateTime(c.*f); },
                        [&](int64_t TConfig::*f) { return twrt::fmt::fixed4(c.*f); },
                        [&](auto f) { return std::to_string(c.*f); },
                    },
                    k.field);
}

}  // namespace

TConfig::TConfig() {
  AppPath = twrt::paths::appPath();
  DBPath = AppPath + "/db/";
  NarTUFile = DBPath + "NAR/TU.DAT";
  IpatSettingFile = AppPath + "/kpbetsetting.ini";
  const DateTime now = twrt::now();
  LatestDate = twrt::fmt::ymdhns(now.addMonths(-1));
  UmaConnCheckMonth = twrt::fmt::ym(now.date.addMonths(-1));
}

std::string TConfig::IniFileName() const { return AppPath + "/twrt.ini"; }

void TConfig::LoadFromFile() {
  bool bad = false;
  std::optional<twrt::IniFile> ini;
  try {
    ini.emplace(IniFileName());
  } catch (const std::exception&) {
    bad = true;  // unreadable: every key takes its default, and the file is not written over
  }
  for (const Key& k : keys()) readKey(*this, k, ini ? ini->value(k.section, k.name) : std::nullopt, bad);
  if (bad) {
    twrt::resetCursor();
    twrt::dialogs().message(twrt::MsgType::Error, kReadError, twrt::MsgButtons::Ok);
  }
}

void TConfig::SaveToFile() {
  bool failed = false;
  {
    twrt::BusyCursor busy;
    try {
      twrt::IniFile ini(IniFileName());
      for (const Key& k : keys()) ini.writeString(k.section, k.name, valueText(*this, k));
      ini.flush();
    } catch (const std::exception&) {
      failed = true;
    }
  }
  if (failed) twrt::dialogs().message(twrt::MsgType::Error, kWriteError, twrt::MsgButtons::Ok);
}

void TConfig::GetJVLatestTime(const std::string& spec, std::string& timestamp) const {
  if (spec == "RACE") timestamp = RACE;
}

void TConfig::SetJVLatestTime(const std::string& spec, const std::string& timestamp) {
  if (spec == "RACE") RACE = timestamp;
}

void TConfig::GetNVLatestTime(const std::string& spec, std::string& timestamp) const {
  if (spec == "RACE") timestamp = RACENV;
}

void TConfig::SetNVLatestTime(const std::string& spec, const std::string& timestamp) {
  if (spec == "RACE") RACENV = timestamp;
}
