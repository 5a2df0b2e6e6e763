/*
 * Binds the fields of a condition record to named keys of an ini section through one table, so
 * that clearing, loading and saving walk the table instead of naming fields. keys() builds that
 * table as pointers into a given record, which must stay in place while the table is used. Loading
 * fills a scratch record through readKey and assigns it to the real one after the last key has
 * passed. Saving checks the texts first, then formats and writes the keys in table order. Quoting
 * on save and unquote on load are counterparts and must change together.
 */
#include "engine/ClassSimulationJoken.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/JokenField.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/ErrorText.h"
#include "platform/IniFile.h"
#include "platform/ResultCodes.h"

TSimulationJoken* SimulationJoken = nullptr;

namespace {

using twrt::joken::FieldRef;

constexpr char kSection[] = "SimulationJoken";

// The main list gives 58 keys and the rule groups 69: 8 for TsuJo, 10 each for NagashiJiku,
// NagashiAite and Box, 1 for NagashiMulti and 30 for Frm. A new key needs this number raised and
// the index ranges in readingOrder checked.
constexpr size_t kKeyCount = 127;

// The field is a pointer into the record given to keys(), so a Key must not outlive that record.
// The default is used when loading a numeric field and is ignored for texts.
struct Key {
  std::string name;
  FieldRef field;
  int64_t def = 0;  // numeric default (flags 1 or 0)
};

// The keys of the condition file in writing order, bound to the fields of `j`. Texts default to empty.
std::vector<Key> keys(TSimulationJoken& j) {
  std::vector<Key> k = {
      {"SimulationJokenYY1", &j.YY1},
      {"SimulationJokenMM1", &j.MM1},
      {"SimulationJokenDD1", &j.DD1},
      {"SimulationJokenYY2", &j.YY2},
      {"SimulationJokenMM2", &j.MM2},
      {"SimulationJokenDD2", &j.DD2},
      {"SimulationJokenTohyoAreaIndex", &j.TohyoAreaIndex, 0},
      {"SimulationJokenJomeiIndex", &j.JomeiIndex, -1},
      {"SimulationJokenTrackIndex", &j.TrackIndex, -1},
      {"SimulationJokenKyori1", &j.Kyori1},
      {"SimulationJokenKyori2", &j.Kyori2},
      {"SimulationJokenKyoriRange", &j.KyoriRange, 0},
      {"SimulationJokenBabaJotai1", &j.BabaJotai1, 1},
      {"SimulationJokenBabaJotai2", &j.BabaJotai2, 1},
      {"SimulationJokenBabaJotai3", &j.BabaJotai3, 1},
      {"SimulationJokenBabaJotai4", &j.BabaJotai4, 1},
      {"SimulationJokenShubetsuIndex", &j.ShubetsuIndex, -1},
      {"SimulationJokenJokenIndex", &j.JokenIndex, -1},
      {"SimulationJokenJuryoIndex", &j.JuryoIndex, -1},
      {"SimulationJokenTosu1", &j.Tosu1},
      {"SimulationJokenTosu2", &j.Tosu2},
      {"SimulationJokenTosuRange", &j.TosuRange, 0},
      {"SimulationJokenRaceNo1", &j.RaceNo1},
      {"SimulationJokenRaceNo2", &j.RaceNo2},
      {"SimulationJokenKakeshikiIndex", &j.KakeshikiIndex, -1},
      {"SimulationJokenDaiyoEnabled", &j.DaiyoEnabled, 0},
      {"SimulationJokenTekichuRitsu1", &j.TekichuRitsu1},
      {"SimulationJokenTekichuRitsu2", &j.TekichuRitsu2},
      {"SimulationJokenTekichuRitsuRange", &j.TekichuRitsuRange, 0},
      {"SimulationJokenKitaichi1", &j.Kitaichi1},
      {"SimulationJokenKitaichi2", &j.Kitaichi2},
      {"SimulationJokenKitaichiRange", &j.KitaichiRange, 0},
      {"SimulationJokenOdds1", &j.Odds1},
      {"SimulationJokenOdds2", &j.Odds2},
      {"SimulationJokenOddsRange", &j.OddsRange, 0},
      {"SimulationJokenTekichuRitsuGokei1", &j.TekichuRitsuGokei1},
      {"SimulationJokenTekichuRitsuGokei2", &j.TekichuRitsuGokei2},
      {"SimulationJokenTekichuRitsuGokeiRange", &j.TekichuRitsuGokeiRange, 0},
      {"SimulationJokenTekichuRitsuGokeiTHTREnabled", &j.TekichuRitsuGokeiTHTREnabled, 0},
      {"SimulationJokenTekichuRitsuGokeiTHTR1", &j.TekichuRitsuGokeiTHTR1},
      {"SimulationJokenTekichuRitsuGokeiTHTR2", &j.TekichuRitsuGokeiTHTR2},
      {"SimulationJokenTekichuRitsuGokeiTHTRRange", &j.TekichuRitsuGokeiTHTRRange, 0},
      {"SimulationJokenHeikinTekichuRitsuEnabled", &j.HeikinTekichuRitsuEnabled, 0},
      {"SimulationJokenHeikinTekichuRitsuKeisu1", &j.HeikinTekichuRitsuKeisu1},
      {"SimulationJokenHeikinTekichuRitsuKeisu2", &j.HeikinTekichuRitsuKeisu2},
      {"SimulationJokenHeikinTekichuRitsuRange", &j.HeikinTekichuRitsuRange, 0},
      {"SimulationJokenKingakuHaibunIndex", &j.KingakuHaibunIndex, 0},
      {"SimulationJokenHaibunKingaku", &j.HaibunKingaku},
      {"SimulationJokenTekichuRitsuChoseiOptionIndex", &j.TekichuRitsuChoseiOptionIndex, 0},
      {"SimulationJokenTekichuRitsuGensanKeisu", &j.TekichuRitsuGensanKeisu, 0},
      {"SimulationJokenTekichuRitsuChoseiKeisu", &j.TekichuRitsuChoseiKeisu, 0},
      // Every file written has this key; a missing one means a source code.
      {"SimulationJokenTanshoRitsuKeisanKubun", &j.TanshoRitsuKeisanKubun, 0},
      {"SimulationJokenTanshoRitsuKeisan", &j.TanshoRitsuKeisan, -1},
      {"SimulationJokenKitaichiGokei1", &j.KitaichiGokei1},
      {"SimulationJokenKitaichiGokei2", &j.KitaichiGokei2},
      {"SimulationJokenKitaichiGokeiRange", &j.KitaichiGokeiRange, 0},
      {"SimulationJokenShukeiTanniIndex", &j.ShukeiTanniIndex, 0},
      {"SimulationJokenHoshiki", &j.Hoshiki, 0},
  };
  // The rule groups: key names in the order of the group's fields; all default to empty, 0 or false.
  auto group = [&k](TTaishoUmaRule& rule, std::initializer_list<const char*> names) {
    // A group of ten names includes the TanshoKitaichi pair and a group of eight lacks it; the
    // flag asks ruleFields for the matching field list. Names and fields are paired by position
    // alone, so a swapped name would silently load into its neighbour. A name too many makes at()
    // throw.
    auto fields = twrt::joken::ruleFields(rule, names.size() == 10);
    size_t i = 0;
    for (const char* n : names) k.push_back({n, fields.at(i++)});
  };
  TTaishoUmaJoken& t = j.TaishoUma;
  group(t.TsuJo,
        {"SimulationJokenTsuJoRuleNumOrder1", "SimulationJokenTsuJoRuleNumOrder2", "SimulationJokenTsuJoRitsuKubun",
         "SimulationJokenTsuJoRitsu1", "SimulationJokenTsuJoRitsu2", "SimulationJokenTsuJoHeikinTekichuRitsu",
         "SimulationJokenTsuJoHeikinTekichuRitsuKeisu1", "SimulationJokenTsuJoHeikinTekichuRitsuKeisu2"});
  group(t.NagashiJiku,
        {"SimulationJokenNagashiJikuRuleNumOrder", "SimulationJokenNagashiJikuRuleNumOrder2",
         "SimulationJokenNagashiJikuRitsuKubun", "SimulationJokenNagashiJikuRitsu1", "SimulationJokenNagashiJikuRitsu2",
         "SimulationJokenNagashiJikuTanshoKitaichi1", "SimulationJokenNagashiJikuTanshoKitaichi2",
         "SimulationJokenNagashiJikuHeikinTekichuRitsu", "SimulationJokenNagashiJikuHeikinTekichuRitsuKeisu1",
         "SimulationJokenNagashiJikuHeikinTekichuRitsuKeisu2"});
  group(t.NagashiAite,
        {"SimulationJokenNagashiAiteRuleNum1", "SimulationJokenNagashiAiteRuleNum2",
         "SimulationJokenNagashiAiteRitsuKubun", "SimulationJokenNagashiAiteRitsu1", "SimulationJokenNagashiAiteRitsu2",
         "SimulationJokenNagashiAiteTanshoKitaichi1", "SimulationJokenNagashiAiteTanshoKitaichi2",
         "SimulationJokenNagashiAiteHeikinTekichuRitsu", "SimulationJokenNagashiAiteHeikinTekichuRitsuKeisu1",
         "SimulationJokenNagashiAiteHeikinTekichuRitsuKeisu2"});
  k.push_back({"SimulationJokenNagashiMulti", &t.NagashiMulti, 0});
  group(t.Box, {"SimulationJokenBoxRuleNumOrder1", "SimulationJokenBoxRuleNumOrder2", "SimulationJokenBoxRitsuKubun",
                "SimulationJokenBoxRitsu1", "SimulationJokenBoxRitsu2", "SimulationJokenBoxTanshoKitaichi1",
                "SimulationJokenBoxTanshoKitaichi2", "SimulationJokenBoxHeikinTekichuRitsu",
                "SimulationJokenBoxHeikinTekichuRitsuKeisu1", "SimulationJokenBoxHeikinTekichuRitsuKeisu2"});
  // The three Frm rules share one name pattern with the rule number inside it, counted from 1
  // while the array counts from 0. With n = 2 the first name is SimulationJokenFrmRuleNumOrder2_1,
  // bound to Frm[1].
  for (int n = 1; n <= 3; ++n) {
    const std::string g = std::to_string(n);
    const std::string names[] = {"SimulationJokenFrmRuleNumOrder" + g + "_1",
                                 "SimulationJokenFrmRuleNumOrder" + g + "_2",
                                 "SimulationJokenFrmRitsuKubun" + g,
                                 "SimulationJokenFrmRitsu" + g + "_1",
                                 "SimulationJokenFrmRitsu" + g + "_2",
                                 "SimulationJokenFrmTanshoKitaichi" + g + "_1",
                                 "SimulationJokenFrmTanshoKitaichi" + g + "_2",
                                 "SimulationJokenFrmHeikinTekichuRitsu" + g,
                                 "SimulationJokenFrmHeikinTekichuRitsuKeisu" + g + "_1",
                                 "SimulationJokenFrmHeikinTekichuRitsuKeisu" + g + "_2"};
    auto fields = twrt::joken::ruleFields(t.Frm[n - 1], true);
    // The loop runs over the fields, so the ten names above must cover everything ruleFields
    // returns and stand in the same order.
    for (size_t i = 0; i < fields.size(); ++i) k.push_back({names[i], fields[i]});
  }
  // Catches a key added or dropped without its counterpart. LoadFromFile and SaveToFile turn this
  // into rc::Exception, but the constructor lets it through.
  if (k.size() != kKeyCount) throw std::logic_error("条件ファイルのキー一覧が項目と一致しません");
  return k;
}

// Reading order: the writing order, except that the expected-value sum (keys 54 to 56) comes right after
// the average hit rate (key 46).
std::vector<size_t> readingOrder() {
  // The indexes count from 0, so key 54 is index 53. Each key goes to its own field and is judged
  // alone, so the order does not alter a successful load; it decides which key is named when
  // several values are out of range.
  std::vector<size_t> order;
  for (size_t i = 0; i < 46; ++i) order.push_back(i);
  for (size_t i = 53; i < 56; ++i) order.push_back(i);
  for (size_t i = 46; i < 53; ++i) order.push_back(i);
  for (size_t i = 56; i < kKeyCount; ++i) order.push_back(i);
  return order;
}

// The profile-file reader drops blanks around a value and one pair of quotes enclosing it; a text that
// would lose either is written inside quotes.
bool needsQuotes(const std::string& v) {
  if (v.empty()) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // A tab counts as a blank here, and unwritable lets tabs through, so a text ending in a tab is
  // kept by its quotes.
  if (blank(v.front()) || blank(v.back())) return true;
  // A text that is itself quoted gets a second pair: '5' is stored as "'5'", and unquote takes off
  // the outer pair alone. A single quote character is no pair and is written bare.
  return v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'');
}

// Removes at most one enclosing pair, and only when both ends are the same quote character. An
// empty pair gives an empty text; a mismatched or lone quote stays as it is.
std::string unquote(const std::string& v) {
  if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
    return v.substr(1, v.size() - 2);
  return v;
}

// Why a text cannot be kept in the file as it is, or empty.
std::string unwritable(const std::string& v) {
  for (char c : v) {
    // The text is UTF-8, whose multibyte characters use bytes from 0x80 up. Where char is signed
    // these would be negative and count as control characters without the cast.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return "改行や制御文字は保存できません";
  }
  bool ok = true;
  twrt::cp932::fromUtf8(v, &ok);
  if (!ok) return "Shift-JISで表せない文字は保存できません";
  return {};
}

void setWhy(std::string* why, std::string text) {
  if (why) *why = std::move(text);
}

// Reads one key into its field. False when the stored number does not fit the field.
bool readKey(const twrt::IniFile& ini, const Key& k) {
  const std::optional<std::string> stored = ini.value(kSection, k.name);
  // A text takes whatever is stored and cannot fail; a missing key empties it.
  if (twrt::joken::isText(k.field)) {
    *std::get<std::string*>(k.field) = stored ? unquote(*stored) : std::string();
    return true;
  }
  std::optional<int64_t> n;
  if (stored) {
    const std::string v = unquote(*stored);
    if (twrt::joken::isFixed(k.field)) {
      n = twrt::parse::fixed4(v);
      // The second parser tells two failures apart: a text that is a number but has no fixed-point
      // value fails the load, while one that is no number at all leaves n empty and takes the
      // default below.
      if (!n && twrt::parse::decimal(v)) return false;  // a number beyond 64 bits
    } else {
      n = twrt::parse::integer(v);
      // A whole number too long for 64 bits does not fit an integer field; a fraction is no number.
      const bool flag = std::holds_alternative<bool*>(k.field);
      // In an integer field 1.5 contains a point and so takes the default, whereas a row of thirty
      // digits fails the load. A flag that does not parse takes its default in both cases.
      if (!n && !flag && twrt::parse::decimal(v) && v.find_first_of(".eE") == std::string::npos) return false;
    }
  }
  // Reached for a missing key as well as for an unreadable value, so neither stops the load.
  if (!n) {
    twrt::joken::storeNumber(k.field, k.def);
    return true;
  }
  // Numbers that parsed are still held to the limits of the field's own type before they are
  // narrowed. Flags have no such limits and go straight to storeNumber.
  if (!std::holds_alternative<bool*>(k.field)) {
    const auto b = twrt::joken::boundsOf(k.field);
    if (*n < b.lo || *n > b.hi) return false;
  }
  twrt::joken::storeNumber(k.field, *n);
  return true;
}

}  // namespace

TSimulationJoken::TSimulationJoken() { ClearJoken(); }

TSimulationJoken::~TSimulationJoken() {
  // The address test matters because LoadFromFile and SaveToFile make temporary copies of a
  // record; their destruction must not drop the shared reference to the real one.
  if (SimulationJoken == this) SimulationJoken = nullptr;
}

void TSimulationJoken::ClearJoken() {
  // Stores 0 rather than the table's default, so a cleared record differs from one loaded from a
  // file without keys: BabaJotai1 is false here but true after such a load, and TrackIndex is 0
  // here but -1 there.
  for (const Key& k : keys(*this)) {
    if (twrt::joken::isText(k.field))
      std::get<std::string*>(k.field)->clear();
    else
      twrt::joken::storeNumber(k.field, 0);
  }
}

// Assigns a fresh block, so the values come from the member initializers of TTaishoUmaJoken and
// not from the key table.
void TSimulationJoken::ClearTaishoUma() { TaishoUma = TTaishoUmaJoken{}; }

int TSimulationJoken::LoadFromFile(const std::string& path, std::string* why) {
  struct stat st {};
  // ENOTDIR means that a part of the path is not a directory, which counts as a missing file too.
  // Any other stat error goes on to the reader below.
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    setWhy(why, "条件ファイルがありません：" + path);
    return rc::NotFound;
  }
  try {
    const twrt::IniFile ini(path);
    // The keys are bound to this scratch record, not to the object itself, so a value refused
    // halfway leaves the object untouched. Starting from a copy means that a field without a key
    // would keep its present value.
    TSimulationJoken read(*this);
    read.ClearJoken();
    const std::vector<Key> k = keys(read);
    for (size_t i : readingOrder()) {
      if (!readKey(ini, k[i])) {
        // The message quotes the value as the ini reader returns it, before unquote.
        setWhy(why, "条件ファイルの値が範囲外です：" + k[i].name + "=" + ini.value(kSection, k[i].name).value_or(""));
        return rc::Exception;
      }
    }
    *this = read;
    return rc::Ok;
  } catch (const std::exception& e) {
    setWhy(why, std::string("条件ファイルを読み込めません：") + twrt::errorText(e));
    return rc::Exception;
  }
}

int TSimulationJoken::SaveToFile(const std::string& path, std::string* why) const {
  try {
    // keys() needs a record it may write to, and this method is const, so the table is bound to a
    // copy.
    TSimulationJoken copy(*this);
    const std::vector<Key> k = keys(copy);
    // All texts are checked before the ini file is opened, so an unwritable one is reported
    // without a partly updated file.
    for (const Key& key : k) {
      if (!twrt::joken::isText(key.field)) continue;
      const std::string problem = unwritable(*std::get<std::string*>(key.field));
      if (!problem.empty()) {
        setWhy(why, "条件ファイルに保存できない値があります（" + key.name + "）：" + problem);
        return rc::Exception;
      }
    }
    twrt::IniFile ini(path);
    for (const Key& key : k) {
      std::string v = twrt::joken::formatField(key.field);
      // The test looks at the formatted value of every field, but plain numbers neither start nor
      // end with a blank or a quote and stay bare.
      if (needsQuotes(v)) v = "\"" + v + "\"";
      ini.writeString(kSection, key.name, v);
    }
    ini.flush();
    return rc::Ok;
  } catch (const std::exception& e) {
    setWhy(why, std::string("条件ファイルを保存できません：") + twrt::errorText(e));
    return rc::Exception;
  }
}
