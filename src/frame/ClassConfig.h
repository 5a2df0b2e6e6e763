#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/DateTime.h"

// Settings kept key by key in an ini file (twrt.ini, twrtauto.ini): a table of section, key, field and default
// in reading and writing order. Field widths: text, 32-bit, byte (0-255), 16-bit unsigned (0-65535), boolean
// ("1"/"0"; any non-zero integer reads as true), date-time in the fixed formats, and fixed point with four
// decimals (the value x 10000, written in its shortest form).
namespace twrt::inikeys {

// Defaults that depend on the program folder or the clock.
enum class Dyn { BackupDir, PrevMonth, WeekAgo, MonthAgo, Yesterday };
using Default = std::variant<int64_t, const char*, DateTime, Dyn>;

struct Range {
  int64_t lo, hi;
};

// One key of the settings class C.
template <class C>
struct Key {
  const char* section;
  const char* name;
  std::variant<std::string C::*, int32_t C::*, uint8_t C::*, uint16_t C::*, bool C::*, DateTime C::*, int64_t C::*>
      field;
  Default def;
  std::optional<Range> range{};  // the key's own range of numbers, narrower than its width
};

// A key bound to the field of one object.
struct BoundKey {
  const char* section;
  const char* name;
  std::variant<std::string*, int32_t*, uint8_t*, uint16_t*, bool*, DateTime*, int64_t*> field;
  const Default* def;
  std::optional<Range> range;
};

template <class C>
std::vector<BoundKey> Bind(C& owner, const std::vector<Key<C>>& keys) {
  std::vector<BoundKey> bound;
  bound.reserve(keys.size());
  for (const Key<C>& k : keys)
    bound.push_back({k.section, k.name,
                     std::visit([&](auto f) -> decltype(BoundKey::field) { return &(owner.*f); }, k.field), &k.def,
                     k.range});
  return bound;
}

// Reads every key from the file: a missing file or key, or a text that is no value of its key, gives the
// default. False when the file exists but cannot be read (every key takes its default) or a number lay
// outside its width or range (that key takes its default and the reading goes on). `appPath` is the program
// folder of the folder defaults.
bool ReadKeys(const std::vector<BoundKey>& keys, const std::string& path, const std::string& appPath);
// Writes every key in order and flushes the file (one atomic replacement) under the busy cursor, then runs
// `after` (when given) under it too. False when the file could not be written.
bool WriteKeys(const std::vector<BoundKey>& keys, const std::string& path, const std::function<void()>& after = {});
// The error box of a settings file.
void ErrorBox(const char* text);

}  // namespace twrt::inikeys

// Key of the per-user store that holds the betting accounts.
inline constexpr char kRegistryKey[] = "Software\\TURFWRIGHT";

// One JRA betting account (value IPATCODEn: use flag, display name, INET-ID, 加入者番号, 暗証番号, P-ARS番号).
struct TIpatCode {
  std::string Name;
  std::string InetID;      // 8 characters
  std::string KanyushaNo;  // 8 characters
  std::string AnshoNo;     // 4 characters
  std::string ParsNo;      // 4 characters
  bool Available = true;   // false when a stored code could not be decrypted (the codes are then empty)
};

// One local-racing betting account (value RAKUTENCODEn: use flag, display name, login id, password, third code).
struct TRakutenCode {
  std::string Name;
  std::string ID;
  std::string Password;
  std::string Code3;
  bool Available = true;
};

// The main program's settings and fixed paths. One instance, Config, lives from start-up to shutdown;
// the settings are kept in twrt.ini in the program folder (CP932), read and written key by key with a
// default for every key. Fixed-point settings hold the value x 10000.
class TConfig {
 public:
  // Paths and constants (never stored) and the clock-dependent defaults; every ini field starts empty, 0 or false.
  TConfig();

  // Reads every key (a missing file or key gives the key's default).
  void LoadFromFile();
  // Writes every key and flushes the file; a failure shows the write error box.
  void SaveToFile();

  // Timestamps of the stored data kind "RACE" of the JRA and local-racing links; other kinds are ignored.
  void GetJVLatestTime(const std::string& spec, std::string& timestamp) const;
  void SetJVLatestTime(const std::string& spec, const std::string& timestamp);
  void GetNVLatestTime(const std::string& spec, std::string& timestamp) const;
  void SetNVLatestTime(const std::string& spec, const std::string& timestamp);

  // twrt.ini in the program folder.
  std::string IniFileName() const;

  // Betting accounts from the per-user store (slots 1-5). A value with too few items leaves its slot as it
  // was; the slot flagged "1" last is the one in use. Codes found in plain text are stored protected at once;
  // a slot whose codes cannot be decrypted is unavailable and its stored value is left alone.
  // Throw twrt::UserStoreError when the store cannot be read.
  void LoadIpatCode();
  void LoadRakutenCode();
  // The local-racing accounts read afresh, writing nothing to the store (plain codes stay plain). When the store
  // cannot be read, the read error box is shown, the accounts and the one in use stay as they were, and the
  // result is false.
  bool ReloadRakutenCode();
  // Writes the five JRA accounts, codes protected; `inUse` is the slot in use (0 none). A slot given without
  // codes whose stored codes cannot be decrypted keeps them. Throws twrt::UserStoreError, twrt::ProtectError,
  // or std::out_of_range for `inUse` outside 0-5. The fields are not changed (LoadIpatCode reloads them).
  static void SaveIpatCode(const std::array<TIpatCode, 5>& slots, int inUse);
  // Empties the applied JRA codes and the logged-in local-racing codes.
  void ClearLoginInfo();
  // Hands slot n (1-5) to the betting library: false when it already has those codes; otherwise deletes the
  // library's settings file, takes the codes as applied and returns true. Other slots throw std::out_of_range.
  bool ApplyIpatCode(int n);
  // The same with the codes of the account in use.
  bool ApplySelectedIpatCode();
  // With a local-racing login open, whether its codes differ from slot n (1-5; others throw std::out_of_range).
  bool IsRakutenCodeChanged(int n) const;
  // Error entries of the account loading made before the event log existed go to it now.
  void FlushPendingLog();

  // Paths and constants.
  std::string AppPath;          // program folder, no trailing "/"
  std::string DBPath;           // AppPath + "/db/"
  std::string NarTUFile;        // DBPath + "NAR/TU.DAT"
  std::string IpatSettingFile;  // AppPath + "/kpbetsetting.ini", the betting library's own settings
  twrt::Date KakeshikiKijunDate{2005, 1, 1};
  std::array<std::string, 3> DBFileName{"race.db", "code.db", "racese.db"};

  // Start-up flags (not stored).
  uint8_t JVLinkInstalled = 0;
  uint8_t NVLinkInstalled = 0;
  uint8_t RakutenLoggedIn = 0;

  // Betting accounts; slot n is element n - 1.
  std::array<TIpatCode, 5> IpatCode;
  uint8_t SelIpatNo = 0;
  std::string SelInetID, SelKanyushaNo, SelAnshoNo, SelParsNo;
  std::string AppliedInetID, AppliedKanyushaNo, AppliedAnshoNo, AppliedParsNo;
  std::array<TRakutenCode, 5> RakutenCode;
  uint8_t SelRakutenNo = 0;
  std::string SelRakutenID, SelRakutenPassword, SelRakutenCode3;
  std::string LoggedInRakutenID, LoggedInRakutenPassword, LoggedInRakutenCode3;

  // [System], [Database], [UmaConn], [CurrentInformation]
  std::string BackUpDir{};
  std::string DatabaseDriver{};
  std::string UmaConnCheckMonth{};
  std::string RACE{};
  std::string RACENV{};
  int32_t FormMainTop{};
  int32_t FormMainLeft{};
  int32_t FormMainHeight{};
  int32_t FormMainWidth{};
  bool FormMainMaximize{};
  bool ChildFormMaximize{};
  int32_t FormBakenSimulationHeight{};
  int32_t FormBakenSimulationWidth{};
  int32_t FormShushiKanriHeight{};
  int32_t FormShushiKanriWidth{};
  int32_t FormAutoHandleHeight{};
  int32_t FormAutoHandleWidth{};
  int32_t FormAutoHandlePnlShuryoJokenHeight{};
  // [System], [Database], [CustomSetting]
  bool LogOutput{};
  bool AutoDelete{};
  int32_t LogHozonKikan{};
  int32_t SokuhoDataHozonKikan{};
  // The predicted-odds server: the address of its address list and the default base address (both
  // empty until the user sets them).
  std::string YosoOddsListURL{};
  std::string YosoOddsBaseURL{};
  bool MainToolBarVisible{};
  uint16_t CommitKensuJV{};
  uint8_t DenmaFukushoTekiyo{};
  uint8_t DenmaWideTekiyo{};
  int32_t TotalHyosuTansyo{};
  int32_t TotalHyosuUmaren{};
  int32_t TotalHyosuUmatan{};
  int32_t TotalHyosuSanrenpuku{};
  int32_t TotalHyosuSanrentan{};
  bool SetMaxOddsSanrentan{};
  bool SimulationEndSound{};
  std::string SimulationEndSoundFileName{};
  uint8_t HaibunTekichuRitsuKubun{};
  bool RaceTekichuRitsu100{};
  int32_t TanshoRitsuChoseiOption{};
  int64_t TanshoRitsuGensanKeisu{};  // value x 10000
  int64_t TanshoRitsuGosaHosei{};    // value x 10000
  int64_t MinTanshoRitsu{};          // value x 10000
  // [CustomSetting]: the simulation window's conditions when it last closed
  std::string SimulationJokenYY1{};
  std::string SimulationJokenMM1{};
  std::string SimulationJokenDD1{};
  std::string SimulationJokenYY2{};
  std::string SimulationJokenMM2{};
  std::string SimulationJokenDD2{};
  int32_t SimulationJokenJRAFlagIndex{};
  int32_t SimulationJokenJomeiIndex{};
  int32_t SimulationJokenTrackIndex{};
  std::string SimulationJokenKyori1{};
  std::string SimulationJokenKyori2{};
  bool SimulationJokenKyoriRange{};
  bool SimulationJokenBabaJotai1{};
  bool SimulationJokenBabaJotai2{};
  bool SimulationJokenBabaJotai3{};
  bool SimulationJokenBabaJotai4{};
  int32_t SimulationJokenShubetsuIndex{};
  int32_t SimulationJokenJokenIndex{};
  int32_t SimulationJokenJuryoIndex{};
  std::string SimulationJokenTosu1{};
  std::string SimulationJokenTosu2{};
  bool SimulationJokenTosuRange{};
  std::string SimulationJokenRaceNo1{};
  std::string SimulationJokenRaceNo2{};
  int32_t SimulationJokenKakeshikiIndex{};
  bool SimulationJokenDaiyoEnabled{};
  std::string SimulationJokenTekichuRitsu1{};
  std::string SimulationJokenTekichuRitsu2{};
  bool SimulationJokenTekichuRitsuRange{};
  std::string SimulationJokenKitaichi1{};
  std::string SimulationJokenKitaichi2{};
  bool SimulationJokenKitaichiRange{};
  std::string SimulationJokenOdds1{};
  std::string SimulationJokenOdds2{};
  bool SimulationJokenOddsRange{};
  std::string SimulationJokenTekichuRitsuGokei1{};
  std::string SimulationJokenTekichuRitsuGokei2{};
  bool SimulationJokenTekichuRitsuGokeiRange{};
  bool SimulationJokenHeikinTekichuRitsuEnabled{};
  std::string SimulationJokenHeikinTekichuRitsuKeisu{};
  std::string SimulationJokenHeikinTekichuRitsuKeisu2{};
  bool SimulationJokenHeikinTekichuRitsuRange{};
  std::string SimulationJokenKitaichiGokei1{};
  std::string SimulationJokenKitaichiGokei2{};
  bool SimulationJokenKitaichiGokeiRange{};
  uint8_t SimulationJokenKingakuHaibunIndex{};
  std::string SimulationJokenHaibunKingaku{};
  uint8_t SimulationJokenShukeiTanniIndex{};
  bool SimulationJokenTekichuRitsuGokeiTHTREnabled{};
  std::string SimulationJokenTekichuRitsuGokeiTHTR1{};
  std::string SimulationJokenTekichuRitsuGokeiTHTR2{};
  bool SimulationJokenTekichuRitsuGokeiTHTRRange{};
  uint8_t SimulationJokenTekichuRitsuChoseiOption{};
  int64_t SimulationJokenTekichuRitsuGensanKeisu{};  // value x 10000
  int64_t SimulationJokenTekichuRitsuChoseiKeisu{};  // value x 10000
  uint8_t SimulationJokenHoshiki{};
  uint8_t SimulationJokenTanshoRitsuKeisanIndex{};
  int32_t SimulationJokenTanshoRitsuKeisan{};
  int32_t SimulationJokenTanshoRitsuKeisanFernlock{};
  std::string SimulationJokenTsuJoRuleNumOrder1{};
  std::string SimulationJokenTsuJoRuleNumOrder2{};
  uint8_t SimulationJokenTsuJoRitsuKubun{};
  std::string SimulationJokenTsuJoRitsu1{};
  std::string SimulationJokenTsuJoRitsu2{};
  bool SimulationJokenTsuJoHeikinTekichuRitsu{};
  std::string SimulationJokenTsuJoHeikinTekichuRitsuKeisu1{};
  std::string SimulationJokenTsuJoHeikinTekichuRitsuKeisu2{};
  std::string SimulationJokenNagashiJikuRuleNumOrder{};
  std::string SimulationJokenNagashiJikuRuleNumOrder2{};
  uint8_t SimulationJokenNagashiJikuRitsuKubun{};
  std::string SimulationJokenNagashiJikuRitsu1{};
  std::string SimulationJokenNagashiJikuRitsu2{};
  std::string SimulationJokenNagashiJikuTanshoKitaichi1{};
  std::string SimulationJokenNagashiJikuTanshoKitaichi2{};
  bool SimulationJokenNagashiJikuHeikinTekichuRitsu{};
  std::string SimulationJokenNagashiJikuHeikinTekichuRitsuKeisu1{};
  std::string SimulationJokenNagashiJikuHeikinTekichuRitsuKeisu2{};
  std::string SimulationJokenNagashiAiteRuleNum1{};
  std::string SimulationJokenNagashiAiteRuleNum2{};
  uint8_t SimulationJokenNagashiAiteRitsuKubun{};
  std::string SimulationJokenNagashiAiteRitsu1{};
  std::string SimulationJokenNagashiAiteRitsu2{};
  std::string SimulationJokenNagashiAiteTanshoKitaichi1{};
  std::string SimulationJokenNagashiAiteTanshoKitaichi2{};
  bool SimulationJokenNagashiAiteHeikinTekichuRitsu{};
  std::string SimulationJokenNagashiAiteHeikinTekichuRitsuKeisu1{};
  std::string SimulationJokenNagashiAiteHeikinTekichuRitsuKeisu2{};
  bool SimulationJokenNagashiMulti{};
  std::string SimulationJokenBoxRuleNumOrder1{};
  std::string SimulationJokenBoxRuleNumOrder2{};
  uint8_t SimulationJokenBoxRitsuKubun{};
  std::string SimulationJokenBoxRitsu1{};
  std::string SimulationJokenBoxRitsu2{};
  std::string SimulationJokenBoxTanshoKitaichi1{};
  std::string SimulationJokenBoxTanshoKitaichi2{};
  bool SimulationJokenBoxHeikinTekichuRitsu{};
  std::string SimulationJokenBoxHeikinTekichuRitsuKeisu1{};
  std::string SimulationJokenBoxHeikinTekichuRitsuKeisu2{};
  std::string SimulationJokenFrmRuleNumOrder1_1{};
  std::string SimulationJokenFrmRuleNumOrder1_2{};
  uint8_t SimulationJokenFrmRitsuKubun1{};
  std::string SimulationJokenFrmRitsu1_1{};
  std::string SimulationJokenFrmRitsu1_2{};
  std::string SimulationJokenFrmTanshoKitaichi1_1{};
  std::string SimulationJokenFrmTanshoKitaichi1_2{};
  bool SimulationJokenFrmHeikinTekichuRitsu1{};
  std::string SimulationJokenFrmHeikinTekichuRitsuKeisu1_1{};
  std::string SimulationJokenFrmHeikinTekichuRitsuKeisu1_2{};
  std::string SimulationJokenFrmRuleNumOrder2_1{};
  std::string SimulationJokenFrmRuleNumOrder2_2{};
  uint8_t SimulationJokenFrmRitsuKubun2{};
  std::string SimulationJokenFrmRitsu2_1{};
  std::string SimulationJokenFrmRitsu2_2{};
  std::string SimulationJokenFrmTanshoKitaichi2_1{};
  std::string SimulationJokenFrmTanshoKitaichi2_2{};
  bool SimulationJokenFrmHeikinTekichuRitsu2{};
  std::string SimulationJokenFrmHeikinTekichuRitsuKeisu2_1{};
  std::string SimulationJokenFrmHeikinTekichuRitsuKeisu2_2{};
  std::string SimulationJokenFrmRuleNumOrder3_1{};
  std::string SimulationJokenFrmRuleNumOrder3_2{};
  uint8_t SimulationJokenFrmRitsuKubun3{};
  std::string SimulationJokenFrmRitsu3_1{};
  std::string SimulationJokenFrmRitsu3_2{};
  std::string SimulationJokenFrmTanshoKitaichi3_1{};
  std::string SimulationJokenFrmTanshoKitaichi3_2{};
  bool SimulationJokenFrmHeikinTekichuRitsu3{};
  std::string SimulationJokenFrmHeikinTekichuRitsuKeisu3_1{};
  std::string SimulationJokenFrmHeikinTekichuRitsuKeisu3_2{};
  // [ColWidths], [CustomSetting]
  uint16_t ColShushiKanriDetailUkeNo{};
  uint16_t ColShushiKanriDetailTime{};
  uint16_t ColShushiKanriDetailJomei{};
  uint16_t ColShushiKanriDetailRaceNo{};
  uint16_t ColShushiKanriDetailKaime{};
  uint16_t ColShushiKanriDetailTensu{};
  uint16_t ColShushiKanriDetailTanka{};
  uint16_t ColShushiKanriDetailKonyuKingaku{};
  uint16_t ColShushiKanriDetailTekichu{};
  uint16_t ColShushiKanriDetailHaraimodoshiKingaku{};
  uint16_t ColShushiKanriDetailHenkanKingaku{};
  uint16_t ColShushiKanriDetailBetShushi{};
  uint16_t ShushiKanriRaceHeight{};
  bool DeleteRace{};
  bool DeleteOdds6{};
  bool DeleteOdds1{};
  bool DeleteHanro{};
  std::string DeleteYY1{};
  std::string DeleteMM1{};
  std::string DeleteDD1{};
  std::string DeleteYY2{};
  std::string DeleteMM2{};
  std::string DeleteDD2{};
  std::string LatestDate{};
  // [Ipat], [NAR]
  bool AutoZandakaKanri{};
  int32_t IpatLatestKaishiKingaku{};
  int32_t IpatLatestKonyuKingaku{};
  int32_t IpatLatestHaraimodoshiKingaku{};
  int32_t IpatLatestGendogaku{};
  int32_t IpatLatestKonyuKanouKensu{};
  std::string IpatLatestUpdateTime{};
  twrt::DateTime IpatLatestKanriDate{};
  int32_t NARLatestKaishiKingaku{};
  int32_t NARLatestKonyuKingaku{};
  int32_t NARLatestHaraimodoshiKingaku{};
  int32_t NARLatestGendogaku{};
  int32_t NARLatestKonyuKanouKensu{};
  std::string NARLatestUpdateTime{};
  twrt::DateTime NARLatestKanriDate{};

 private:
  bool applyCodes(const std::string& inetId, const std::string& kanyushaNo, const std::string& anshoNo,
                  const std::string& parsNo);
  void loadRakutenCode(bool protectPlain);
  void note(const std::string& content);

  std::vector<std::string> pendingLog_;
};

extern TConfig* Config;
