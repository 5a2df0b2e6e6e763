#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ClassRaceCombo.h"
#include "engine/FixedPoint.h"
#include "engine/Indexed.h"
#include "engine/OddsDayFile.h"
#include "frame/UnitGeneral.h"
#include "platform/AppPaths.h"
#include "platform/Db.h"
#include "platform/DateTime.h"
#include "platform/ErrorText.h"
#include "platform/Yen.h"

class TConfig;
class TErrorLog;
class TdmdHL;
struct EntryLayout;
namespace twrt::db {
class Query;
}

// The keys of twrt.ini that the race object reads, taken once from the configuration.
struct TRaceSettings {
  std::string AppPath = twrt::paths::appPath();  // program folder (the real-time day files under Sokuho/)
  std::string DBPath;                            // database folder, ending in "/"
  twrt::Date KakeshikiKijunDate{2005, 1, 1};     // from this day 馬連 replaces 枠連 in small fields
  uint8_t DenmaFukushoTekiyo = 0;                // 複勝 range: 0 lower, 1 mean, 2 upper bound
  uint8_t DenmaWideTekiyo = 0;                   // ワイド range, the same
  bool SetMaxOddsSanrentan = false;              // ３連単 "0000000" counts as 999999.9
  int32_t TotalHyosuTansyo = 50;                 // composite-share weights without vote totals
  int32_t TotalHyosuUmaren = 170;
  int32_t TotalHyosuUmatan = 250;
  int32_t TotalHyosuSanrenpuku = 400;
  int32_t TotalHyosuSanrentan = 1600;
  int32_t TanshoRitsuChoseiOption = 0;          // 0 none, 1 subtract, 2 multiply
  twrt::FixCoef TanshoRitsuGensanKeisu{10000};  // subtraction coefficient
  twrt::FixCoef TanshoRitsuGosaHosei{10000};    // multiplication coefficient
  twrt::FixRate MinTanshoRitsu{1000};           // minimum win rate (0.1 %)

  static TRaceSettings FromConfig(const TConfig& config);
};

// Per-bet-type values of the race, addressed by bet type (or by its code 1-8).
template <class T>
using ByKakeshiki = twrt::EnumIndexed<Kakeshiki, T, 1, 8>;

// Keys of a horse's combined odds (RaceUmaWork::GoseiOdds).
namespace GoseiKey {
enum : int { Tansho = 1, YosoTansho, Fukusho, Umaren, Wide, Umatan, Sanrenpuku, Sanrentan };
}
// Keys of a horse's share rates (RaceUmaWork::Share).
namespace ShareKey {
enum : int { Tansho = 1, YosoTansho, Umaren, Umatan, Sanrenpuku, Sanrentan };
}

// One frame of the race.
struct RaceWakuWork {
  uint8_t Tosu = 0;                     // horses of the frame
  uint8_t JissoTosu = 0;                // running horses of the frame
  twrt::Indexed<uint8_t, 1, 4> Umaban;  // horse numbers of the frame, ascending
};

// One horse of the card, indexed by its horse number.
struct RaceUmaWork {
  uint8_t Status = 0;                     // 0 runs; 1-3 取消, 除外
  uint8_t Wakuban = 0;                    // 0 when not given
  double TanshoRitsu = 0;                 // win rate in percent, one decimal
  uint8_t RuleRank = 0;                   // rank by TanshoRitsu, 0 for a non-runner
  twrt::FixRate KeisanTanshoRitsu;        // win rate after adjustment and minimum: input of every hit rate
  double RenshoRitsu = 0;                 // sum of the horse's 馬連 hit rates, percent
  double FukushoRitsu = 0;                // chance of the first three, percent
  twrt::Indexed<double, 1, 8> GoseiOdds;  // by GoseiKey
  twrt::Indexed<double, 1, 6> Share;      // by ShareKey
  double GoseiShare = 0;                  // vote-weighted composite share, two decimals
  int32_t KishuCode = 0;
};

// One combination cell of a bet type.
struct RaceKumibanWork {
  twrt::Odds10 Odds;
  twrt::FixRate TekichuRitsu;
  twrt::FixRate Kitaichi;
};

// A 複勝 cell also holds the horse's chance of the first three (the other cells have no use for it,
// and leaving it out keeps the large arrays a quarter smaller).
struct RaceFukushoWork : RaceKumibanWork {
  twrt::FixRate SanchakunaiRitsu;
};

// One ticket of the race's working list.
struct RaceKaimeWork {
  uint8_t Sentaku = 0;  // 1: counts in the totals
  ::Kakeshiki Kakeshiki = ::Kakeshiki::None;
  uint8_t Uma1 = 0, Uma2 = 0, Uma3 = 0;  // canonical order; unused legs 0; frames for 枠連
  twrt::Odds10 Odds;
  double TekichuRitsu = 0;  // percent
  twrt::Yen Kingaku;        // stake, within the 32-bit range
};

// One covering set compared with the ticket it could replace.
struct DaiyoKekkaWork {
  uint8_t Yuri = 0;
  ::Kakeshiki Kakeshiki = ::Kakeshiki::None;
  double GoseiOdds = 0;
  double TekichuRitsu = 0;
  double Kitaichi = 0;
  int16_t Kensu = 0;
};

// One race in memory: header, card of up to 24 horses, odds and evaluation cells of the eight bet
// types, win rates, sale flags, a working ticket list and payout rates. A window creates one and
// reuses it race after race; all cells are fixed arrays inside the object (about 1 MB, so it lives
// on the heap), and reloading a race allocates nothing.
//
// Bet types in the program's numbering (Kakeshiki), payout rates in their own (HaraiKakeshiki).
// Horse numbers 1-24, frames 1-8. Every per-horse loop runs over 1..TorokuTosu. An index outside its
// array throws std::out_of_range, an overflow std::overflow_error or std::range_error; the operations
// that the program catches write an error entry and return their failure code.
class TRace : public TRaceCombo {
 public:
  static constexpr int kMaxUma = 24;
  static constexpr int kMaxWaku = 8;
  static constexpr int kKaimeLast = 4896;  // last index of the ticket list (4,897 entries)

  // Mode 1 serves the simulation (its own card table component), else 0.
  TRace(uint8_t mode, TdmdHL& dm, TErrorLog& log, TRaceSettings settings);
  ~TRace();
  TRace(const TRace&) = delete;
  TRace& operator=(const TRace&) = delete;

  // ---- Race key, header and card
  // Clears the race (ClearRace) and stores the key.
  void SetRaceKey(const std::string& joCode, uint8_t raceNo, const twrt::Date& kaisaiDate);
  void ClearRace();
  // rc::Ok, rc::Invalid (no race row) or rc::Exception (failure, logged).
  int ReadRaceInfo();
  // rc::Ok, rc::NotFound (no card row) or rc::Invalid (card incomplete, or a failure logged with rc::Exception).
  int ReadShutsubahyo();
  int ReadShutsubahyoSim();
  // While on, ReadShutsubahyoSim reads the card rows of all the races of a day at once, when first asked for a
  // race of that day, and keeps them until a race of another day is asked for; switching forgets them. For
  // cards that do not change while it is on (a simulation run over past days).
  void ReadCardsByDay(bool on);
  // ReadCardsByDay, and while on each day file of odds or probabilities is checked once while its day is read
  // (a file that changes meanwhile is not seen; switching has the next read check it again). For a simulation
  // run over past days.
  void ReadPastDays(bool on);
  void SetTosu(uint8_t torokuTosu, uint8_t shussoTosu);
  // Registered horses minus those 1..TorokuTosu that do not run.
  uint8_t GetShussoTosu() const;

  // ---- Real-time corrections (the day files of Sokuho/<yyyymmdd>/), applied after the card
  // A JRA race is corrected while its データ区分 is below "3", a local race while below "7"; later
  // data in the race table already holds the changes. A day file holds at most 256 lines, applied in
  // sorted order (a later line overwrites an earlier one); a missing file changes nothing.
  // The going of WE<jo>.dat: lines announced up to the post time whose change is the initial state
  // (1) or a going change (3). 0, or -999 after a logged failure (changes made before it stay).
  int ReadSokuhoRaceInfo();
  // Scratches and exclusions of AV<jo><rr>.dat (then the runner and frame counts again) and the
  // jockey changes of JC<jo><rr>.dat. 0; a horse number outside 1..24, a field that is no number or
  // a file of more than 256 lines throws.
  int ReadSokuhoShutsubaInfo();

  // ---- Sale rules and counts
  bool IsBetTypeOnSale(Kakeshiki kakeshiki) const;
  // Runners, frames, random hit rates and (without odds) the paid 複勝 places.
  void CountStarters();
  // Legs not used by the bet type are 0; for 枠連 the first two legs are frames.
  bool IsValidTicket(Kakeshiki kakeshiki, int h1, int h2, int h3) const;

  // ---- Odds: rc::Ok, rc::NotFound (no 単勝 odds: the race has none) or rc::Invalid (a file or an entry failed)
  int ReadOddsJRA();
  int ReadOddsNAR();
  // One bet type (1-3 from O1, 4-8 from O2-O6), then payout rates and per-horse values: rc::Ok or rc::Invalid.
  int ReadOddsKakeshikiJRA(Kakeshiki kakeshiki);
  int ReadOddsKakeshikiNAR(Kakeshiki kakeshiki);
  // ReadOddsKakeshikiJRA/NAR of each bet type in order, up to the first that fails, with the per-horse values,
  // which follow from the odds read, worked out once after the last: the same race as those calls one by one.
  int ReadOddsKakeshikiList(const std::vector<Kakeshiki>& kakeshiki, bool jra);
  // Everything of ReadOddsJRA/NAR but the composite share.
  int ReadOddsFileJRA();
  int ReadOddsFileNAR();
  // O1: 単勝, 複勝, 枠連 (filter 0 all, else that bet type's entries); O2-O6 one bet type each. rc::Ok or rc::Invalid.
  int ReadO1(Kakeshiki filter, bool jra);
  int ReadO2(bool jra);
  int ReadO3(bool jra);
  int ReadO4(bool jra);
  int ReadO5(bool jra);
  int ReadO6(bool jra);
  // Stores one entry of a bet type into its cell (SetYosoOddsEntry: a predicted 単勝 entry of a
  // probability file). Entries without odds store nothing; a bet type without cells, a leg outside its
  // cell array, a leg that is no number or an unreadable upper bound throws.
  void SetOddsEntry(Kakeshiki kakeshiki, std::string_view entry);
  void SetYosoOddsEntry(std::string_view entry);
  // The vote-weighted composite share of every horse.
  void CalcGoseiShare(bool jra);

  // ---- Win rates
  // Predicted 単勝 odds of a probability file and, on rc::Ok, the predicted shares: rc::Ok, rc::NotFound (file or race
  // line missing) or rc::Invalid (failure, logged).
  int ReadYosoOddsJRA(const std::string& folderKey);
  int ReadYosoOddsNAR(const std::string& folderKey);
  int ReadYosoOddsFile(bool jra, const std::string& folderKey);
  // Per-horse combined odds and pool shares (after the payout rates are set).
  void CalcUmabetsuKitaichi();
  void CalcYosoShare();
  // Win rates of all horses from a source (1, 4, 6, 7, 8 pool shares; 41-48 probability files).
  void CalcTanshoRitsu(int sourceCode);
  // Brings predicted win rates to a sum of exactly 100 %: rc::Ok or rc::Exception.
  int AdjustTanshoRitsu();
  int CopyTanshoRitsu();

  // ---- Hit rates and expected values (1,000,000 = 100 %)
  // Hit rates of the bet type (or all eight) from the horses' KeisanTanshoRitsu; option 1
  // subtracts `subtract` (x 10,000) times each bet type's average hit rate, option 2 multiplies by
  // `multiply` (x 10,000). A registered count above 24 or a running horse without a frame in the
  // 枠連 step throws std::out_of_range.
  void CalcTekichuRitsu(KakeshikiSelection kakeshiki, int option, twrt::FixCoef subtract, twrt::FixCoef multiply);
  // Expected values of the bet type (or all eight) where it is on sale.
  void CalcKumibanKitaichi(KakeshikiSelection kakeshiki);
  // Per horse: the sum of its 馬連 hit rates and its chance of the first three, in percent.
  void CalcUmabetsuRitsu();
  // Ranks the running horses by TanshoRitsu (equal rates in horse order); failures are logged.
  void CalcRuleRanking();

  // ---- Combined odds of one horse (built in the ticket list)
  // rc::Ok and the combined odds, or rc::Invalid for a bet type outside 1..8 (with its error box).
  int CalcUmabetsuGoseiOdds(Kakeshiki kakeshiki, int horse, bool first, bool second, bool third, double& goseiOdds);
  double CalcYosoGoseiOdds(int horse);

  // ---- Ticket list
  // Entries 0..n: Sentaku 1, every other field 0; count and totals 0.
  void ClearKaimeList(int n);
  // 1 when the ticket was appended, 0 when not (not on sale, not valid, list full: an error entry).
  int AddKaime(Kakeshiki kakeshiki, int h1, int h2, int h3);
  int AddYosoKaime(Kakeshiki kakeshiki, int horse, int h2, int h3);
  void CalcKaimeGokei();
  // Stakes of the tickets 0..KaimeCount-1 from an amount in yen. Mode 0: the amount each; mode 1:
  // the amount times each hit rate, down to 100 yen; mode 2: the amount spread for an equal payout
  // (100 yen each when it is exactly enough, the best hit rates first when it is not enough).
  // `count` is the number of tickets staked, `total` the yen staked; both 0 for another mode or a
  // failed split, which leaves the stakes as they were.
  void KingakuHaibun(int mode, twrt::Yen amount, int32_t& count, twrt::Yen& total);
  // Highest hit rate first; equal hit rates come out in the order of this partition scheme.
  void SortKaimeByTekichuRitsu();
  void QuickSortKaime(int lo, int hi);

  // The combination cell of a bet type and its legs in canonical order.
  RaceKumibanWork& Cell(Kakeshiki kakeshiki, int h1, int h2, int h3);
  const RaceKumibanWork& Cell(Kakeshiki kakeshiki, int h1, int h2, int h3) const;

  // ---- Substitute tickets
  // Compares a candidate ticket (legs as for IsValidTicket, frames for 枠連; stake in yen) with the
  // covering sets of other bet types bought at 100 yen a ticket within the stake, and fills DaiyoKekka,
  // the set with the higher combined odds first when both are better. A cover not on sale or not fitting
  // the stake leaves its slot cleared. The 馬単-only flag leaves out the ３連単 cover of 単勝 and the 枠連
  // cover of 馬連. Each comparison replaces the ticket list.
  void CompareSubstituteBets(Kakeshiki kakeshiki, int h1, int h2, int h3, twrt::Yen stake, bool umatanOnly);
  // The same, except that 単勝 and 複勝 candidates value their covers with their own hit rate (twice it
  // for 複勝) and show that rate.
  void CompareSubstituteBetsByTargetRate(Kakeshiki kakeshiki, int h1, int h2, int h3, twrt::Yen stake, bool umatanOnly);
  // The comparison of either of the two (ByTargetRate with `byTargetRate`) for a candidate that IsValidTicket
  // accepts, leaving the ticket list as it is.
  void CompareSubstituteBetsKeepingList(Kakeshiki kakeshiki, int h1, int h2, int h3, twrt::Yen stake, bool umatanOnly,
                                        bool byTargetRate);
  // Replaces the ticket list by the covering set of bet type `coverKakeshiki` for the candidate; only
  // tickets on sale and valid are kept; a pair the table does not list leaves the list empty.
  void ExpandCoverTickets(Kakeshiki kakeshiki, Kakeshiki coverKakeshiki, int h1, int h2, int h3);
  // The totals of the ticket list as CalcKaimeGokei, the expected value taken with the given hit rate.
  void CalcKaimeGokeiByRate(double hitRatePercent);
  // Label of the odds in use ("前日オッズ", "中間オッズ(hh:mm)", ..., "オッズ未取得").
  std::string GetOddsKindName() const;

  // ---- Payout rates
  void SetHaraimodoshiRitsu();
  // Payout rate in percent for a win-rate source code (1, 2, 4-8 the rate of that bet type); 80 for
  // every code without a pool.
  double GetHaraimodoshiRitsu(TanshoRitsuKeisan sourceCode) const;
  // The horse's combined odds for a bet type (1, 2, 4-8, the pool on sale) or a win-rate source (1-8 as
  // that bet type, 41-48 the predicted 単勝); 0 otherwise and for a non-runner.
  double GetUmabetsuGoseiOdds(int horse, Kakeshiki kakeshiki) const;
  double GetUmabetsuGoseiOdds(int horse, TanshoRitsuKeisan sourceCode) const;
  // True when the race is the last of its day at 高知 ("54").
  bool IsKochiLastRace(const std::string& joCode, int raceNo, const twrt::Date& kaisaiDate);

  // "開催日 = yyyy/mm/dd", "競馬場 = ..", "レース番号 = .." joined by CR LF.
  std::string RaceKeyDetail() const;

  TRaceSettings Settings;

  // ---- Header
  uint8_t Mode = 0;
  std::string DataKubun;
  twrt::Date KaisaiDate;
  std::string JoCode;
  uint8_t RaceNo = 0;
  uint8_t TorokuTosu = 0;
  uint8_t ShussoTosu = 0;
  std::string HassoJikoku;
  uint8_t TrackCode = 0;
  int32_t Kyori = 0;
  std::string CourseKubun;
  uint8_t BabaJotaiCode = 0;
  std::string JoName;
  std::string BabaJotai;
  uint8_t BabaKubun = 0;
  uint8_t TrackKubun = 0;
  std::string JokenName;
  std::string JuryoName;
  uint8_t JissoTosu = 0;
  ByKakeshiki<double> HeikinTekichuRitsu;
  twrt::Indexed<RaceWakuWork, 1, kMaxWaku> Waku;
  twrt::Indexed<RaceUmaWork, 1, kMaxUma> Uma;

  // ---- Win-rate working fields
  std::vector<double> TanshoRitsuList;  // one per horse 1..TorokuTosu, percent
  double TanshoRitsuGokei = 0;
  double MinTanshoRitsu = 0;  // percent

  // ---- Combination cells
  template <int Lo2, int Hi2>
  using Row = twrt::Indexed<RaceKumibanWork, Lo2, Hi2>;
  Row<1, kMaxUma> Tansho;
  Row<1, kMaxUma> YosoTansho;  // odds only
  twrt::Indexed<RaceFukushoWork, 1, kMaxUma> Fukusho;
  // The tables of two and three legs note the rows of their first leg that were handed out for writing,
  // so that clearing the race clears those rows alone.
  twrt::RowTracked<Row<1, kMaxWaku>, 1, kMaxWaku> Wakuren;                                      // first <= second
  twrt::RowTracked<Row<2, kMaxUma>, 1, kMaxUma - 1> Umaren;                                     // first < second
  twrt::RowTracked<Row<2, kMaxUma>, 1, kMaxUma - 1> Wide;                                       // first < second
  twrt::RowTracked<Row<1, kMaxUma>, 1, kMaxUma> Umatan;                                         // (first, second)
  twrt::RowTracked<twrt::Indexed<Row<3, kMaxUma>, 2, kMaxUma - 1>, 1, kMaxUma - 2> Sanrenpuku;  // ascending
  twrt::RowTracked<twrt::Indexed<Row<1, kMaxUma>, 1, kMaxUma>, 1, kMaxUma> Sanrentan;           // in order

  // ---- Market
  ByKakeshiki<uint8_t> Hatsubai;  // 1 on sale; the 単勝 flag also means "odds were read"
  ByKakeshiki<int32_t> Hyosu;     // vote totals
  int32_t HyosuGokei = 0;
  std::string OddsKubun;           // one character
  std::string OddsJikoku;          // hh:mm
  int32_t FukushoChakubarai = -1;  // places 複勝 pays: 0, 2 or 3; -1 after clearing

  // ---- Ticket list
  twrt::Indexed<RaceKaimeWork, 0, kKaimeLast> Kaime;
  int32_t KaimeCount = 0;
  double KaimeGoseiOdds = 0;
  double KaimeTekichuRitsu = 0;
  double KaimeKitaichi = 0;

  // ---- Substitute results, payout rates
  twrt::Indexed<DaiyoKekkaWork, 1, 2> DaiyoKekka;
  twrt::EnumIndexed<HaraiKakeshiki, double, 1, 9> HaraimodoshiRitsu;

 private:
  void openTables();
  int checkedTosu() const;
  // Calls f on every cell of bet type k that the rate corrections visit.
  template <class F>
  void forEachRateCell(Kakeshiki k, int n, F&& f);
  // A day file the race object reads, with the path it was last given.
  struct OddsSource {
    TOddsDayFile file;
    std::string path;
    twrt::Date date;
    bool jra = true;
    std::string kind;
  };
  TOddsDayFile::Result readRaceLine(OddsSource& src, bool jra, const std::string& kind, std::size_t recordLength);
  bool readEntries(const EntryLayout& layout, bool stopOnFailure);
  void setOddsEntry(const EntryLayout& layout, std::string_view entry);
  int readPoolOdds(Kakeshiki kakeshiki, bool jra);
  int readOddsFile(bool jra);
  // One bet type and the payout rates; the per-horse values too with `perHorse`.
  int readOddsKakeshiki(Kakeshiki kakeshiki, bool jra, bool perHorse = true);
  void restartKaimeList();
  // One covering set to compare: candidate and cover bet types, the candidate's legs and cell, the units
  // the stake buys; the set beats the candidate by expected value, else by combined odds. With `byRate`
  // the totals are valued with totalsRate and the slot shows slotRate.
  struct DaiyoCover {
    Kakeshiki kakeshiki, cover;
    int h1, h2, h3;
    int64_t units;
    bool byKitaichi;
    const RaceKumibanWork* cell;
    bool byRate = false;
    double totalsRate = 0, slotRate = 0;
  };
  void compareSubstitute(Kakeshiki kakeshiki, int h1, int h2, int h3, twrt::Yen stake, bool umatanOnly,
                         bool byTargetRate);
  void fillDaiyoSlot(int slot, const DaiyoCover& cover);
  void CompareSubstituteTansho(int h, int64_t units, bool umatanOnly);
  void CompareSubstituteTanshoByTargetRate(int h, int64_t units, bool umatanOnly);
  void CompareSubstituteFukusho(int h, int64_t units);
  void CompareSubstituteFukushoByTargetRate(int h, int64_t units);
  void CompareSubstituteWakuren(int f1, int f2, int64_t units);
  void CompareSubstituteUmaren(int a, int b, int64_t units, bool umatanOnly);
  void CompareSubstituteWide(int a, int b, int64_t units);
  void CompareSubstituteUmatan(int a, int b, int64_t units);
  void CompareSubstituteSanrenpuku(int a, int b, int c, int64_t units);
  void ExpandCoverTansho(Kakeshiki cover, int h);
  void ExpandCoverFukusho(Kakeshiki cover, int h);
  void ExpandCoverWakuren(Kakeshiki cover, int f1, int f2);
  void ExpandCoverUmaren(Kakeshiki cover, int a, int b);
  void ExpandCoverWide(Kakeshiki cover, int a, int b);
  void ExpandCoverUmatan(Kakeshiki cover, int a, int b);
  void ExpandCoverSanrenpuku(Kakeshiki cover, int a, int b, int c);
  void fillKaime(RaceKaimeWork& k, Kakeshiki kakeshiki, int a, int b, int c, const RaceKumibanWork& cell);
  template <class Add>
  void forEachHorseTicket(Kakeshiki kakeshiki, int h, bool first, bool second, bool third, Add&& add);
  // The combined odds of each horse's tickets of one bet type (the horse first for 馬単 and ３連単).
  struct HorseGoseiSum {
    int count = 0;
    double single = 0, sum = 0;
    double value() const { return count == 0 ? 0 : count == 1 ? single : sum != 0 ? 1 / sum : 0; }
  };
  using HorseGoseiOdds = std::array<HorseGoseiSum, kMaxUma + 1>;
  // CalcUmabetsuGoseiOdds with the horse first for every horse at once, leaving the ticket list as it is.
  void horseGoseiOdds(Kakeshiki kakeshiki, HorseGoseiOdds& sums);
  void logKaimeError(const std::string& process, const std::exception& e, Kakeshiki kakeshiki, int h1, int h2,
                     int h3) const;
  // True while the real-time day files may still correct the race.
  bool sokuhoApplies() const;
  // The lines of a day file of the race, sorted; empty when the file is missing.
  std::vector<std::string> sokuhoLines(std::string_view kind) const;
  // Card reader of both modes (`sim` uses the simulation's component and leaves the jockeys 0).
  int readCard(bool sim);
  // Error entry with the race key as detail (and `more` lines after it).
  void logRaceError(int code, const std::string& process, const std::string& content,
                    const std::string& more = {}) const;

  TdmdHL& dm_;
  TErrorLog& log_;
  std::string_view line_;                // the race's line of the file being read (in its OddsSource)
  std::array<OddsSource, 6> oddsFiles_;  // O1 to O6
  OddsSource yoso_;                      // probability files
  std::unique_ptr<twrt::db::Query> card_;  // the card rows of one race, prepared once
  // The card rows of the day read by ReadCardsByDay, in key order.
  struct DayCardRow {
    std::string joCode;
    int64_t raceNo = 0;
    std::array<int64_t, 3> number{};  // 馬番, 異常区分コード, 枠番
    int32_t odd = -1;                 // a field no number: the row's values as read, in cardDayOdd_
  };
  std::vector<std::array<twrt::db::Value, 3>> cardDayOdd_;
  struct DayCardView;
  void readCardDay();
  std::unique_ptr<twrt::db::Query> cardDayQuery_;
  std::vector<DayCardRow> cardDayRows_;
  std::size_t cardDayNext_ = 0;  // where the search for a race's rows starts
  twrt::Date cardDay_;
  bool cardsByDay_ = false;
  bool cardDayRead_ = false;
  // Entries of the ticket list from this index on hold no stake or ticket of their own (never
  // filled since they were last cleared), so clearing them again changes nothing that is read.
  int kaimeUsed_ = 0;
  // The 3連複 and 3連単 cells of horses 1..tripleRatesClear_ hold no hit rate and no expected value: they were
  // cleared and since then neither computed nor handed out for writing.
  int tripleRatesClear_ = 0;
  void noteTripleWrites();
  // A comparison running for CompareSubstituteBetsKeepingList.
  bool daiyoKeepList_ = false;
};

// The going text of a ban'ei race from its moisture in tenths: "5.0", one full-width space for 0.
std::string BanneiBabaJotai(int moisture10);

// "<class> <message>" of an exception (the message as twrt::errorText gives it), the content of the error entries that name the class.
std::string ExceptionText(const std::exception& e);
