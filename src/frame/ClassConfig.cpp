/*
 * Loads and saves the program's settings and the betting accounts. Ordinary settings go through
 * one table that ties each ini key to a field and a default, and reading and writing both walk
 * that table. Account codes are kept apart in the per-user store, where they are encrypted;
 * loading fills the slots 1 to 5 and copies the one in use to the Sel fields. Applying an account
 * compares its codes with those applied last and resets the IPAT library's setting file when they
 * differ. Account problems wait in a queue until the error log exists.
 */
#include "frame/ClassConfig.h"

#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "frame/ClassErrorLog.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/CommaText.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/IpatLibrary.h"
#include "platform/Protector.h"
#include "platform/ResultCodes.h"
#include "platform/UserStore.h"

// Starts as nullptr, so code that runs before it is assigned must not use it.
TConfig* Config = nullptr;

namespace {

using twrt::DateTime;

// These section names are part of the stored file: after a change the old values are no longer
// found and the keys fall back to their defaults.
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

using twrt::inikeys::Dyn;
using Key = twrt::inikeys::Key<TConfig>;

// One token gives both the key's name in the file and the field, so renaming a field also renames
// its key and the value stored under the old name is no longer read.
#define KEY(section, name, def) \
  Key { section, #name, &TConfig::name, def }

// Every key of twrt.ini in reading and writing order.
const std::vector<Key>& keys() {
  // Built once, on first use. The Dyn entries are only markers that are resolved at each reading,
  // so a default such as "a week ago" follows the current day and not the day the table was built.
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
      KEY(kCurrent, FormAutoHandlePnlShuryoJokenHeight, 0),  // 0: the window's own default
      KEY(kSystem, LogOutput, true),
      KEY(kSystem, AutoDelete, true),
      KEY(kSystem, LogHozonKikan, 7),
      KEY(kSystem, SokuhoDataHozonKikan, 14),
      KEY(kSystem, YosoOddsListURL, ""),
      KEY(kSystem, YosoOddsBaseURL, ""),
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

// A default in the form a field can take. Only the member matching the kind of default is filled,
// the others stay empty or zero, so a key's default must be of the kind its field reads: text for
// strings, a number for integers and booleans, a stamp for DateTime.
struct Resolved {
  std::string text;
  int64_t number = 0;
  DateTime stamp;
};

// Turns the table's default into a value. Fixed defaults are copied; the others are worked out
// from the application path or the clock.
Resolved resolve(const twrt::inikeys::Default& def, const std::string& appPath) {
  Resolved r;
  if (const auto* n = std::get_if<int64_t>(&def)) {
    r.number = *n;
  } else if (const auto* t = std::get_if<const char*>(&def)) {
    r.text = *t;
  } else if (const auto* d = std::get_if<DateTime>(&def)) {
    r.stamp = *d;
  } else {
    // Read only for the Dyn defaults. PrevMonth, for instance, gives February on a day in March.
    const DateTime now = twrt::now();
    switch (std::get<Dyn>(def)) {
      case Dyn::BackupDir: r.text = appPath + "/backup"; break;
      case Dyn::PrevMonth: r.text = twrt::fmt::ym(now.date.addMonths(-1)); break;
      case Dyn::WeekAgo: r.text = twrt::fmt::ymdhns(now.addDays(-7)); break;
      case Dyn::MonthAgo: r.text = twrt::fmt::ymdhns(now.addMonths(-1)); break;
      // The only date default delivered as a stamp and not as text, so it suits DateTime fields;
      // the other dates suit string fields.
      case Dyn::Yesterday: r.stamp = DateTime{now.date.addDays(-1)}; break;
    }
  }
  return r;
}

// A whole number inside [lo, hi]; `outside` is set for a number beyond it.
std::optional<int64_t> bounded(const std::optional<std::string>& stored, int64_t lo, int64_t hi, bool* outside) {
  // A missing value and text that is no whole number both give nullopt without touching `outside`,
  // so the caller takes the default quietly.
  if (!stored) return std::nullopt;
  auto n = twrt::parse::integer(*stored);
  if (!n) return std::nullopt;
  // Both limits are allowed values. With 0 to 255, "255" is accepted, while "256" gives nullopt
  // and sets the flag.
  if (*n < lo || *n > hi) {
    // Set but never cleared here, so one flag can gather the result of many keys.
    if (outside) *outside = true;
    return std::nullopt;
  }
  return n;
}

// Joins several lambdas into one callable, so that std::visit picks the lambda whose parameter
// matches the field's pointer type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the compiler deduce the lambda types, which have no names that could be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Reads one key into its field; a stored number outside a byte or 16-bit range, or outside the key's own
// range, gives the default and sets `bad`.
void readKey(const twrt::inikeys::BoundKey& k, const std::optional<std::string>& stored, const std::string& appPath,
             bool& bad) {
  // Resolved before the stored value is looked at, since each branch below may need it.
  const Resolved def = resolve(*k.def, appPath);
  // The key's own range, else the field's.
  auto number = [&](int64_t lo, int64_t hi, bool* outside) {
    // A key with its own range reports a number outside it for int32_t fields too, which otherwise
    // pass no flag. Such a range must fit the field's type, because the result is cast afterwards:
    // a limit of 300 on a uint8_t field would let 300 through and store 44.
    if (k.range) return bounded(stored, k.range->lo, k.range->hi, &bad);
    return bounded(stored, lo, hi, outside);
  };
  // The field's type decides how the text is read. Whatever the text holds, the field is assigned,
  // either from it or from the default.
  std::visit(Overloaded{
                 [&](std::string* f) { *f = stored ? *stored : def.text; },
                 [&](int32_t* f) {
                   // Beyond 32 bits is no number of this key.
                   auto n = number(INT32_MIN, INT32_MAX, nullptr);
                   *f = static_cast<int32_t>(n ? *n : def.number);
                 },
                 [&](uint8_t* f) {
                   // "300" or "-1" does not fit a byte: the field gets the default and the load is
                   // reported as bad, where a plain cast would have stored a wrong number.
                   auto n = number(0, UINT8_MAX, &bad);
                   *f = static_cast<uint8_t>(n ? *n : def.number);
                 },
                 [&](uint16_t* f) {
                   // Same rule as for a byte, with 65535 as the highest value.
                   auto n = number(0, UINT16_MAX, &bad);
                   *f = static_cast<uint16_t>(n ? *n : def.number);
                 },
                 [&](bool* f) {
                   // Any number but 0 counts as true, so "2" reads as true and is written back as
                   // "1". Text that is no number gives the default without setting `bad`.
                   auto n = stored ? twrt::parse::integer(*stored) : std::nullopt;
                   *f = n ? *n != 0 : def.number != 0;
                 },
                 [&](DateTime* f) {
                   // Text that does not parse and a parsed but impossible date both give the
                   // default, without setting `bad`.
                   auto t = stored ? twrt::parse::dateTime(*stored) : std::nullopt;
                   *f = t && t->valid() ? *t : def.stamp;
                 },
                 [&](int64_t* f) {
                   // Checked first to tell two failures apart: text that is no decimal number
                   // gives the default quietly, while a decimal that cannot be held sets `bad`
                   // further down. The default is assigned without scaling, so the table must give
                   // it in scaled form. The key's own range is not consulted for this type.
                   if (!stored || !twrt::parse::decimal(*stored)) {
                     *f = def.number;
                     // Leaves only this lambda, not readKey.
                     return;
                   }
                   // Exact from the digits, halves to even; a number beyond 64 bits is out of range.
                   auto scaled = twrt::parse::fixed4(*stored);
                   // The text is known to be a decimal number here, so a failure can only mean
                   // that it is too large.
                   if (!scaled) bad = true;
                   *f = scaled ? *scaled : def.number;
                 },
             },
             k.field);
}

// The counterpart of readKey: the text made here has to be readable there, so the two must be
// changed together.
std::string valueText(const twrt::inikeys::BoundKey& k) {
  // The generic lambda at the end takes the integer types that have no lambda of their own. A
  // uint8_t is promoted to int by std::to_string, so 7 is written as the digit "7" and not as a
  // character.
  return std::visit(Overloaded{
                        [&](std::string* f) { return *f; },
                        [&](bool* f) { return std::string(*f ? "1" : "0"); },
                        [&](DateTime* f) { return twrt::fmt::dateTime(*f); },
                        [&](int64_t* f) { return twrt::fmt::fixed4(*f); },
                        [&](auto f) { return std::to_string(*f); },
                    },
                    k.field);
}

// Account values of the per-user store.
constexpr size_t kIpatItems = 6;     // use flag, display name, four codes
// Both counts include the two leading items, so an account has count minus 2 codes: four for IPAT,
// three for Rakuten.
constexpr size_t kRakutenItems = 5;  // use flag, display name, three codes
// Items 0 and 1, the flag and the name, are stored as plain text; decrypting and protecting start
// at this index.
constexpr size_t kFirstCode = 2;

// Gives the name of one stored account, such as "IPATCODE3" for slot 3.
std::string valueName(const char* prefix, int n) { return prefix + std::to_string(n); }

// Index of slot n (1-5).
size_t slotIndex(int n) {
  // Accounts are numbered from 1 and arrays from 0: 1 gives 0 and 5 gives 4, while 0 and 6 throw
  // before any array is touched.
  if (n < 1 || n > 5) throw std::out_of_range("投票口座番号が不正です（" + std::to_string(n) + "、1～5）");
  return static_cast<size_t>(n - 1);
}

// One account as read from the store. `codes` keeps its full length even when the account is
// unavailable, so callers may index it without checking.
struct Slot {
  bool inUse = false;
  std::string name;
  std::vector<std::string> codes;  // empty strings when unavailable
  bool available = true;
};

// Reads one account value; nullopt when it is missing or has fewer than `count` items. Plain codes are stored
// protected at once when `protectPlain`; protected codes that cannot be decrypted make the slot unavailable and
// leave the value as it is. Problems go to `note` by value name only.
template <class Note>
std::optional<Slot> readSlot(twrt::UserStore& store, twrt::Protector& protector, const std::string& name, size_t count,
                             bool protectPlain, Note&& note) {
  // A missing value is an unused slot and no error: nothing is noted.
  auto stored = store.readString(kRegistryKey, name);
  if (!stored) return std::nullopt;
  std::vector<std::string> items = twrt::commatext::split(*stored);
  // Too few items would leave codes without a value. Items beyond `count` are not interpreted, but
  // they are written back if the value is stored again below.
  if (items.size() < count) return std::nullopt;
  Slot slot;
  slot.inUse = items[0] == "1";
  slot.name = items[1];
  bool plain = false;
  for (size_t i = kFirstCode; i < count; ++i) {
    // The loop goes on after a failure so that each code has its place in the list; an unreadable
    // one is entered as an empty string.
    auto code = protector.reveal(items[i]);
    if (!code) slot.available = false;
    // An empty code does not count as plain, because there is nothing in it to protect and it
    // should cause no writing.
    if (!twrt::Protector::isProtected(items[i]) && !items[i].empty()) plain = true;
    slot.codes.push_back(code ? std::move(*code) : std::string());
  }
  // One unreadable code is enough to give up the whole account. The codes that could be read are
  // blanked too, so that nobody works with half a set. Returning here also skips the rewriting
  // below, which keeps the stored value for a later attempt.
  if (!slot.available) {
    for (auto& c : slot.codes) c.clear();
    note(name + " の認証コードを復号できません。この口座は使用できません");
    return slot;
  }
  if (plain && protectPlain) {
    // Failing to protect is only noted: the codes were read, so the account stays usable and the
    // next load with `protectPlain` tries again.
    try {
      // Each code is tested by itself, so a value with mixed codes has only its plain ones
      // converted and the protected ones are not encrypted twice.
      for (size_t i = kFirstCode; i < count; ++i)
        if (!items[i].empty() && !twrt::Protector::isProtected(items[i])) items[i] = protector.protect(items[i]);
      // Written only after all codes are converted, so an exception from protect leaves the stored
      // value as it was.
      store.writeString(kRegistryKey, name, twrt::commatext::join(items));
    } catch (const std::exception&) {
      note(name + " の認証コードを保護して保存できません");
    }
  }
  return slot;
}

// Reads the five values prefix1 … prefix5 of the account key, when it exists, handing each readable one to `take`.
template <class Note, class Take>
void loadSlots(const char* prefix, size_t count, bool protectPlain, Note&& note, Take&& take) {
  // The store is opened for this one load. Its exceptions are not caught here and reach the
  // callers, which report them.
  twrt::UserStore store;
  // No key means that no account was ever stored, so the load ends without a note and without an
  // error.
  if (!store.keyExists(kRegistryKey)) return;
  twrt::Protector protector;
  // Goes upwards from 1, so if more than one value carries the in-use flag, the last of them
  // decides what `take` leaves in the selection.
  for (int n = 1; n <= 5; ++n)
    if (auto slot = readSlot(store, protector, valueName(prefix, n), count, protectPlain, note)) take(n, *slot);
}

// The process name under which account problems appear in the error log.
constexpr char kAccountProcess[] = "ClassConfig - 口座読込";

}  // namespace

namespace twrt::inikeys {

// Assigns a value to the field of every key and returns false if the file could not be read or a
// number was rejected. A false result therefore still leaves all fields filled.
bool ReadKeys(const std::vector<BoundKey>& keys, const std::string& path, const std::string& appPath) {
  bool bad = false;
  // Stays empty when opening fails, and the loop below then treats each key as missing.
  std::optional<twrt::IniFile> ini;
  try {
    ini.emplace(path);
  } catch (const std::exception&) {
    bad = true;  // unreadable: every key takes its default, and the file is not written over
  }
  for (const BoundKey& k : keys) readKey(k, ini ? ini->value(k.section, k.name) : std::nullopt, appPath, bad);
  return !bad;
}

// Returns false on any failure instead of throwing, and leaves it to the caller to show a message.
// The busy cursor lasts until the method returns, so it covers `after` as well.
bool WriteKeys(const std::vector<BoundKey>& keys, const std::string& path, const std::function<void()>& after) {
  twrt::BusyCursor busy;
  bool written = true;
  try {
    twrt::IniFile ini(path);
    for (const BoundKey& k : keys) ini.writeString(k.section, k.name, valueText(k));
    // Inside the try block, so an error while the file is written out counts as a failed save just
    // like one while the values are set.
    ini.flush();
  } catch (const std::exception&) {
    written = false;
  }
  // Runs even after a failed write. It stands outside the try block, so an exception from it
  // reaches the caller.
  if (after) after();
  return written;
}

void ErrorBox(const char* text) {
  // Comes first so that the user does not face the message with a busy cursor.
  twrt::resetCursor();
  twrt::dialogs().message(twrt::MsgType::Error, text, twrt::MsgButtons::Ok);
}

}  // namespace twrt::inikeys

// AppPath has to be set first because the other paths are built from it. Nothing is read from the
// settings file here; that is left to LoadFromFile.
TConfig::TConfig() {
  AppPath = twrt::paths::appPath();
  DBPath = AppPath + "/db/";
  NarTUFile = DBPath + "NAR/TU.DAT";
  IpatSettingFile = AppPath + "/" + twrt::kIpatSettingFileName;
  // The two dates get the same values as their defaults in the key table, so they are usable even
  // before the settings are loaded.
  const DateTime now = twrt::now();
  LatestDate = twrt::fmt::ymdhns(now.addMonths(-1));
  UmaConnCheckMonth = twrt::fmt::ym(now.date.addMonths(-1));
  ClearLoginInfo();
}

std::string TConfig::IniFileName() const { return AppPath + "/twrt.ini"; }

// Reads the ini keys first and the accounts second, and shows at most one message for both. A code
// that cannot be decrypted is not an error here: it goes to the log and makes only its account
// unavailable.
void TConfig::LoadFromFile() {
  bool bad = !twrt::inikeys::ReadKeys(twrt::inikeys::Bind(*this, keys()), IniFileName(), AppPath);
  // The accounts come from another store, so they are still tried when the ini file was bad. If
  // the IPAT load throws, the Rakuten load is skipped.
  try {
    LoadIpatCode();
    LoadRakutenCode();
  } catch (const std::exception&) {
    bad = true;
  }
  if (bad) twrt::inikeys::ErrorBox(kReadError);
}

// Writes the table's keys only. Accounts are not part of it; IPAT accounts are stored by
// SaveIpatCode.
void TConfig::SaveToFile() {
  if (!twrt::inikeys::WriteKeys(twrt::inikeys::Bind(*this, keys()), IniFileName()))
    twrt::inikeys::ErrorBox(kWriteError);
}

// Leaves `timestamp` untouched for a spec other than "RACE", so the caller must give it a starting
// value.
void TConfig::GetJVLatestTime(const std::string& spec, std::string& timestamp) const {
  if (spec == "RACE") timestamp = RACE;
}

// Changes the field only and ignores other specs; the new time reaches the file with the next
// SaveToFile.
void TConfig::SetJVLatestTime(const std::string& spec, const std::string& timestamp) {
  if (spec == "RACE") RACE = timestamp;
}

// Uses RACENV where the JV pair uses RACE, so the two sources keep separate times under the same
// spec name.
void TConfig::GetNVLatestTime(const std::string& spec, std::string& timestamp) const {
  if (spec == "RACE") timestamp = RACENV;
}

void TConfig::SetNVLatestTime(const std::string& spec, const std::string& timestamp) {
  if (spec == "RACE") RACENV = timestamp;
}

// The selection is cleared before reading, so when no account is flagged, or the key does not
// exist, the Sel fields are empty and SelIpatNo is 0.
void TConfig::LoadIpatCode() {
  SelInetID.clear();
  SelKanyushaNo.clear();
  SelAnshoNo.clear();
  SelParsNo.clear();
  SelIpatNo = 0;
  // Passed on as a callable; the explicit this-> is needed because the local name hides the
  // member.
  auto note = [this](const std::string& c) { this->note(c); };
  loadSlots("IPATCODE", kIpatItems, true, note, [this](int n, const Slot& slot) {
    // The order of the codes is the stored order and must match the one in SaveIpatCode: InetID,
    // KanyushaNo, AnshoNo, ParsNo.
    if (slot.inUse) {
      // An account in use that cannot be decrypted leaves none in use.
      SelInetID = slot.codes[0];
      SelKanyushaNo = slot.codes[1];
      SelAnshoNo = slot.codes[2];
      SelParsNo = slot.codes[3];
      // 0 means that no account is in use. For an unavailable account the four codes copied above
      // are empty strings as well.
      SelIpatNo = slot.available ? static_cast<uint8_t>(n) : 0;
    }
    // Filled for slots that are not in use too, so that ApplyIpatCode can switch to any of them.
    IpatCode[slotIndex(n)] =
        TIpatCode{slot.name, slot.codes[0], slot.codes[1], slot.codes[2], slot.codes[3], slot.available};
  });
}

// The ordinary load may rewrite the store, as it protects plain codes it finds; ReloadRakutenCode
// does not.
void TConfig::LoadRakutenCode() { loadRakutenCode(true); }

// Reads the accounts again and, if the store throws, puts the earlier ones back. A code that
// cannot be decrypted does not throw: the method then returns true with that account marked
// unavailable.
bool TConfig::ReloadRakutenCode() {
  // Copies are needed because the load clears the selection before it reads and then overwrites
  // slot after slot, so a failure midway would leave a mixture.
  const std::array<TRakutenCode, 5> slots = RakutenCode;
  const uint8_t selNo = SelRakutenNo;
  const std::string id = SelRakutenID, password = SelRakutenPassword, code3 = SelRakutenCode3;
  try {
    // With false, plain codes are used as read and the store is not written.
    loadRakutenCode(false);
    return true;
  } catch (const std::exception&) {
    // The accounts read before stay in use.
    RakutenCode = slots;
    SelRakutenNo = selNo;
    SelRakutenID = id;
    SelRakutenPassword = password;
    SelRakutenCode3 = code3;
    twrt::inikeys::ErrorBox(kReadError);
    return false;
  }
}

// Works like LoadIpatCode with three codes, but lets the caller decide whether plain codes are
// protected in the store.
void TConfig::loadRakutenCode(bool protectPlain) {
  SelRakutenID.clear();
  SelRakutenPassword.clear();
  SelRakutenCode3.clear();
  SelRakutenNo = 0;
  auto note = [this](const std::string& c) { this->note(c); };
  loadSlots("RAKUTENCODE", kRakutenItems, protectPlain, note, [this](int n, const Slot& slot) {
    if (slot.inUse) {
      SelRakutenID = slot.codes[0];
      SelRakutenPassword = slot.codes[1];
      SelRakutenCode3 = slot.codes[2];
      // An account in use that is unavailable gives 0, the same as no account in use.
      SelRakutenNo = slot.available ? static_cast<uint8_t>(n) : 0;
    }
    RakutenCode[slotIndex(n)] = TRakutenCode{slot.name, slot.codes[0], slot.codes[1], slot.codes[2], slot.available};
  });
}

// Prepares all five values in memory and writes them with one call at the end, so an exception
// while reading or protecting leaves the store unchanged. The IpatCode and Sel fields are not
// updated; LoadIpatCode brings the new values in.
void TConfig::SaveIpatCode(const std::array<TIpatCode, 5>& slots, int inUse) {
  // 0 is allowed here, unlike in slotIndex, and means that no account is in use.
  if (inUse < 0 || inUse > 5) throw std::out_of_range("投票口座番号が不正です（" + std::to_string(inUse) + "、0～5）");
  twrt::UserStore store;
  twrt::Protector protector;
  std::vector<std::pair<std::string, std::string>> values;
  for (int n = 1; n <= 5; ++n) {
    const TIpatCode& s = slots[slotIndex(n)];
    const std::string name = valueName("IPATCODE", n);
    // The flag is derived from `inUse` and not from the slot, so at most one account carries it: 3
    // gives "1" for the third and "0" for the rest.
    std::vector<std::string> items = {n == inUse ? "1" : "0", s.Name};
    // Stored order, which LoadIpatCode relies on when it reads the codes back by index.
    const std::string* codes[] = {&s.InetID, &s.KanyushaNo, &s.AnshoNo, &s.ParsNo};
    bool empty = true;
    for (const std::string* c : codes) empty = empty && c->empty();
    // Codes that cannot be decrypted here are kept as stored unless new ones are given.
    std::vector<std::string> kept;
    // Empty codes have two meanings: the user cleared the account, or it was unavailable and was
    // loaded with blanks. Only the stored value can tell them apart. A single code given by the
    // caller skips this, and the stored codes are then replaced.
    if (empty) {
      if (auto stored = store.readString(kRegistryKey, name)) {
        auto old = twrt::commatext::split(*stored);
        bool lost = false;
        // One code that cannot be revealed is enough. If all of them can be, the blanks are
        // intended and overwrite the stored codes.
        for (size_t i = kFirstCode; i < old.size() && i < kIpatItems; ++i) lost = lost || !protector.reveal(old[i]);
        // The size check guards the range copied here, which is items 2 to 5, all four codes.
        if (lost && old.size() >= kIpatItems) kept.assign(old.begin() + kFirstCode, old.begin() + kIpatItems);
      }
    }
    if (!kept.empty()) {
      // Kept codes go back exactly as stored; protecting them again would encrypt them twice.
      items.insert(items.end(), kept.begin(), kept.end());
    } else {
      // An empty code is stored as an empty item, so the value always has six items and readSlot
      // does not reject it as too short.
      for (const std::string* c : codes) items.push_back(c->empty() ? std::string() : protector.protect(*c));
    }
    values.emplace_back(name, twrt::commatext::join(items));
  }
  // The only write of the method, reached after all five accounts have been prepared without an
  // exception.
  store.writeStrings(kRegistryKey, values);
}

// Forgets which codes were applied or logged in with, so the next account with any non-empty IPAT
// code counts as changed. RakutenLoggedIn is not reset here.
void TConfig::ClearLoginInfo() {
  AppliedInetID.clear();
  AppliedKanyushaNo.clear();
  AppliedAnshoNo.clear();
  AppliedParsNo.clear();
  LoggedInRakutenID.clear();
  LoggedInRakutenPassword.clear();
  LoggedInRakutenCode3.clear();
}

// Returns true only when the account differs from the one applied last. Applying the same codes
// again changes nothing and keeps the library's setting file.
bool TConfig::applyCodes(const std::string& inetId, const std::string& kanyushaNo, const std::string& anshoNo,
                         const std::string& parsNo) {
  if (inetId == AppliedInetID && kanyushaNo == AppliedKanyushaNo && anshoNo == AppliedAnshoNo &&
      parsNo == AppliedParsNo)
    return false;
  // The library starts afresh with another account; a file that cannot be deleted stays.
  ::unlink(IpatSettingFile.c_str());
  // Remembered whether or not the file could be deleted, so the next call with the same codes
  // returns false.
  AppliedInetID = inetId;
  AppliedKanyushaNo = kanyushaNo;
  AppliedAnshoNo = anshoNo;
  AppliedParsNo = parsNo;
  return true;
}

// Applies any slot, in use or not, and throws for a number outside 1 to 5. An unavailable slot has
// empty codes, so it counts as a change after a real account.
bool TConfig::ApplyIpatCode(int n) {
  const TIpatCode& s = IpatCode[slotIndex(n)];
  return applyCodes(s.InetID, s.KanyushaNo, s.AnshoNo, s.ParsNo);
}

// Takes the codes of the account in use. When there is none they are all empty, which right after
// ClearLoginInfo counts as no change.
bool TConfig::ApplySelectedIpatCode() { return applyCodes(SelInetID, SelKanyushaNo, SelAnshoNo, SelParsNo); }

// Tells whether slot n now holds other codes than those of the current login. The slot number is
// checked first, so a bad one throws even when nobody is logged in.
bool TConfig::IsRakutenCodeChanged(int n) const {
  const TRakutenCode& s = RakutenCode[slotIndex(n)];
  // Only the value 1 counts as logged in; without a login there is nothing to compare and the
  // answer is false.
  if (RakutenLoggedIn != 1) return false;
  return LoggedInRakutenID != s.ID || LoggedInRakutenPassword != s.Password || LoggedInRakutenCode3 != s.Code3;
}

// Queues the text first and then tries to send the whole queue, so earlier entries keep their
// place before this one.
void TConfig::note(const std::string& content) {
  pendingLog_.push_back(content);
  FlushPendingLog();
}

// Does nothing while there is no error log, and the entries wait. It must therefore be called once
// the log has been created, or they stay queued until the next note.
void TConfig::FlushPendingLog() {
  if (!ErrorLog) return;
  // Written without a dialog, because a load may note several accounts in a row.
  for (const auto& content : pendingLog_) ErrorLog->AddErrorLogNoDialog(rc::Invalid, kAccountProcess, content, "");
  pendingLog_.clear();
}
