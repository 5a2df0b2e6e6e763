#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ClassChushutsuJoken.h"
#include "frame/UnitGeneral.h"
#include "platform/DateTime.h"
#include "platform/Yen.h"

class TAutoHandleRun;
class THaito;

// The fields of a race entry that the hit check and the results mail read and write.
struct _RaceTekichuWork {
  std::string KeibajoCode;  // two digits
  int RaceBango = 0;
  int TrackCode = 0;
  int Kyori = 0;
  int LinkCount = 0;                // conditions linked to the race
  bool TekichuHanteiZumi = false;   // no further hit check is needed
  bool SeisekiMailMachi = false;    // the results mail is still to be sent
  std::vector<int32_t> KonyuzumiStartTimes{};  // earlier runs whose rows of the race count too
  // The payout of an earlier run's hit check of the race whose rows the history no longer holds as they were: the
  // race is checked again and the user told of both figures.
  std::optional<twrt::Yen> ZenkaiHaraimodoshi{};
};

// The editor's values that the purchase-condition block of the hit information shows.
struct TKonyuJokenInput {
  enum Haibun : int { HaibunNone = -1, HaibunKinto = 0, HaibunTekichuRitsu = 1, HaibunHaraimodoshi = 2 };
  enum Source : int { SourceNone = -1, SourceKeisan = 0, SourceFernlock = 1, SourceTandemixAB = 2 };
  int HaibunKubun = HaibunNone;
  std::string HaibunKingaku;  // as typed
  int TanshoRitsuSource = SourceNone;
  std::string TanshoRitsuKeisan, TanshoRitsuKeisanFernlock;  // the texts of the two choice boxes
  int ChoseiOption = 0;                                      // 0 none, 1 subtract, 2 correct
  std::string TekichuRitsuGensanKeisu, TekichuRitsuChoseiKeisu;
  TChushutsuJokenInput Joken;  // the windows of the selection frame
};

// After each race of a live run: what its purchases won (from the day's voting history and the payout
// table), the run's payout total, the hit-check mail and the results mail. Also the hit information of the
// automatic window's simulation mode: purchase conditions, per-race hits and per-bet-type tallies as HTML-like
// lines. Owned by TAutoHandleRun, whose run date, start time, running bought total, screen log, mails and mail
// lines it uses. Every screen-log line is time-stamped and saved at once, unless said otherwise.
class TAutoTekichu {
 public:
  explicit TAutoTekichu(TAutoHandleRun& run);
  TAutoTekichu(const TAutoTekichu&) = delete;
  TAutoTekichu& operator=(const TAutoTekichu&) = delete;

  // The day's real-time fetch of the race's data link (JRA for racecourse codes up to 10, else local), once,
  // without retries: 0 when the day is current. Unset: the fetch fails.
  std::function<int(std::string_view keibajoCode, const twrt::Date& day)> RequestSokuhoInfo;

  // ---- Hit check and results mail

  // Checks the race against the day's history lines this run wrote: 0 (checked; the flag is set), -900 (the
  // real-time fetch failed), -902 (no payout row yet, or no matching line), -999 (an exception) or the code of
  // LoadTohyoRireki. On every failure the race stays unchecked for the next pass.
  int TekichuHantei(_RaceTekichuWork& race);
  // The results mail of the race: sent and the pending flag cleared, or nothing when the fetch fails or the
  // payout row is missing (the flag stays set). Exceptions pass to the caller.
  void SendSeisekiMail(_RaceTekichuWork& race);
  // Distributes new vote logs, then loads the history's rows of the racecourse's kind and the date into
  // TohyoRireki: those of its day file and those still waiting in a vote log, whether or not the distribution
  // could file them (TohyoDayRows, as the start counts them). 0, -902 (none) or -999 (a code that is no integer, a
  // file that cannot be read).
  int LoadTohyoRireki(std::string_view keibajoCode, const twrt::Date& day);
  // The number of the history lines (`lines`, CP932) of the race on `day` written by the runs of `startTimes`: the
  // rows a hit check of the race counts, readable or not.
  static int64_t RaceGyosu(const std::vector<std::string>& lines, const twrt::Date& day, std::string_view keibajoCode,
                           int raceBango, const std::vector<int32_t>& startTimes);

  // The history's rows last loaded (CP932 bytes), and the hit lines of the race last checked.
  std::vector<std::string> TohyoRireki;
  std::vector<std::string> TekichuLines;

  // ---- Hit information of the simulation mode

  // The window's hidden box "的中情報出力": OutputTekichuInfo does nothing while it is off.
  bool OutputTekichu = false;
  // The hit-information lines.
  std::vector<std::string> TekichuInfo;

  // Tallies of one bet type.
  struct Shukei {
    twrt::Yen Konyu;
    twrt::Yen Haraimodoshi;
    int64_t Races = 0;
    int64_t TekichuRaces = 0;
  };
  std::array<Shukei, 9> TekichuShukei{};  // by bet type 1-8

  void ClearTekichuShukei();
  void OutputKonyuJoken(const TKonyuJokenInput& in);
  void OutputHoseiLink(std::string_view tohyoArea);
  // "label：from unit以上 to unit未満|以下" as a div; nothing when no part is above 0.
  void OutputRangeText(std::string_view label, std::string_view unit, const std::string& from, const std::string& to,
                       bool range, bool below);
  // The hit of the race's decided tickets (the run's TohyoKaime) for one condition, and its tallies.
  void OutputTekichuInfo(std::string_view keibajoCode, int raceBango, Kakeshiki kakeshiki);
  void OutputTekichuShukei();

  // The pictures of the correction inputs that OutputHoseiLink links to.
  static constexpr char kHoseiChuoPicture[] = "https://pictures.turfwright.example/hosei/chuo.jpg";
  static constexpr char kHoseiChuoThumb[] = "https://pictures.turfwright.example/hosei/chuo_s.jpg";
  static constexpr char kHoseiChihoPicture[] = "https://pictures.turfwright.example/hosei/chiho.jpg";
  static constexpr char kHoseiChihoThumb[] = "https://pictures.turfwright.example/hosei/chiho_s.jpg";

 private:
  void log(const std::string& text);
  // Checks the history lines of the race written by the runs of `startTimes`, counting them in `gyosu`; false when
  // none of them could be read.
  bool checkLines(const _RaceTekichuWork& race, const std::vector<int32_t>& startTimes, THaito& haito,
                  twrt::Yen& racePay, int64_t& gyosu, std::array<std::string, 9>& payTexts);
  // Adds the line of a hit check or results mail (`what`) to the day's record (UnitAutoSeiseki) through `add`,
  // in a live run; a failure is logged and leaves the race as it is.
  void addKiroku(const _RaceTekichuWork& race, const std::string& what,
                 const std::function<void(const std::string&)>& add);
  std::string tekichuMailBody(const _RaceTekichuWork& race, THaito& haito, twrt::Yen racePay,
                              const std::array<std::string, 9>& payTexts);

  TAutoHandleRun& run_;
  std::string tohyoRirekiFile_;       // the day file of TohyoRireki
  std::size_t tohyoRirekiFiled_ = 0;  // the rows of TohyoRireki from it; those after it wait in a vote log
  std::string loadError_;             // why LoadTohyoRireki could not read the rows
};
