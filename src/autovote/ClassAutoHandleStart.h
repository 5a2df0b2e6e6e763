#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autovote/ClassAutoTohyo.h"
#include "autovote/UnitKonyuKiroku.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Yen.h"

class TAutoHandleRun;

// One link of a race entry to a condition of the grid.
struct _RaceKanriLink {
  int32_t Row = 0;      // grid row of the condition; 0 = no link
  uint16_t SeqNo = 0;   // sequence number given by the per-race task; 0 = not yet processed
  twrt::Yen Kingaku;    // what the per-race task plans for the condition
};

// One race of the run day in the race list of the automatic mode. The purchase fields (the JRA and local slots
// and the distance `Kyori`) are those of _RaceTohyoWork.
struct _RaceKanriWork : _RaceTohyoWork {
  static constexpr std::size_t kMaxLinks = 100;
  static constexpr int kMaxUmaban = 18;

  std::string DataKubun;      // データ区分 of the race row
  std::string JoCode;         // 競馬場コード, two digits
  uint8_t RaceNo = 0;
  uint16_t HassoHour = 0;     // post time, from 発走時刻
  uint16_t HassoMinute = 0;
  uint8_t TrackCode = 0;      // as read at the start (the course-change test compares with them)
  std::string CourseKubun;    // trimmed
  // Jockey codes by horse number (index 1 to 18; 0 unused), filled only with KishuHenkoJogai on.
  std::array<int32_t, kMaxUmaban + 1> KishuCode{};
  bool Done = false;          // the per-race task has finished with the race
  // A live run found the race's post time passed at its start: it stays in the list only when the history shows
  // it bought (taken over for its totals and hit check), and is never bought.
  bool Hassozumi = false;
  twrt::Yen RaceKingaku;      // bought for the race
  bool TekichuDone = false;   // no further hit check is needed
  bool SeisekiMailPending = false;  // the results mail of the race is still to be sent
  uint16_t LinkCount = 0;
  // Links 1 to LinkCount are Links[0] to Links[LinkCount - 1], in grid order.
  std::array<_RaceKanriLink, kMaxLinks> Links{};
  twrt::DateTime NextTry{};   // the task does not run again before it
  bool RetryPending = false;  // the task waits for odds that are not zero
  // Start times of earlier runs of the day whose purchases of the race this run took over (their rows count in
  // the hit check).
  std::vector<int32_t> KonyuzumiStartTimes;
  // The payout of an earlier run's hit check of the race whose rows the history no longer holds as they were (a
  // purchase confirmed as bought since): the race is checked again.
  std::optional<twrt::Yen> ZenkaiHaraimodoshi;

  // A new link to the condition of grid row `row`. std::out_of_range beyond kMaxLinks links.
  void AddLink(int32_t row);
};

// What the start needs of the automatic-mode window.
class TAutoHandleStartView {
 public:
  virtual ~TAutoHandleStartView() = default;
  // The race day behind the selected entry of the race-day list; nullopt when none is selected.
  virtual std::optional<twrt::Date> SelectedKaisaibi() const = 0;
  // The texts of the end-condition inputs: purchase cap, profit bound ("＋") and loss bound ("－").
  virtual std::array<std::string, 3> ShuryoJokenTexts() const = 0;
  // Focuses end-condition input `index` (the order of ShuryoJokenTexts).
  virtual void FocusShuryoJoken(std::size_t index) { (void)index; }
  // The whole window usable or not (not while the race list is read).
  virtual void EnableWindow(bool on) = 0;
  // The running state (controls frozen, indicator shown), or idle again.
  virtual void ShowRunning(bool on) = 0;
  virtual void SwitchTimer(bool on) = 0;
};

// The local-racing login calls of the start: a login with the selected account, and the logout (the local
// import window's RakutenLoginCurrent and RakutenLogout). Results are the service's codes (0 = success); an
// exception is a failed call.
struct TRakutenLoginCalls {
  std::function<int()> LoginCurrent;
  std::function<int()> Logout;
};

// The start of a live run of the automatic-mode window ("開始"): the checks of the settings and the condition
// list, the race list of the run day, the links of the checked conditions to its races, the probability files
// the conditions need and the local-racing login test; after the confirmation the window runs and its timer is
// on. The race list and the links are also made by the simulation (run mode 2).
//
// Owned by the run; works on its race list, its run state, its condition list and record, its settings and its
// screen log. Messages go through twrt::dialogs().
class TAutoHandleStart {
 public:
  static constexpr std::size_t kMaxRaces = 255;

  explicit TAutoHandleStart(TAutoHandleRun& run);
  TAutoHandleStart(const TAutoHandleStart&) = delete;
  TAutoHandleStart& operator=(const TAutoHandleStart&) = delete;

  // The window, set while it is open; without it nothing is started and the race list is read without it.
  TAutoHandleStartView* View = nullptr;
  // The login test's calls, set by the window; without them a local condition refuses the start.
  TRakutenLoginCalls Rakuten;

  // "開始": every step in order; a refused step leaves the window idle with its message shown.
  void Start();

  // The hit-check interval is not 0: rc::Ok; else the warning and rc::Invalid.
  int CheckTekichuHanteiSpan() const;
  // Every end-condition input is empty or whole yen of 0 or more: rc::Ok, the values kept for the run; else
  // the warning naming the first other input, that input focused, and rc::Invalid.
  int CheckShuryoJokenInputs();

  // The racecourse clause of the race-list query over the checked conditions: " AND 競馬場コード IN (?,…) "
  // with the codes to bind in `Codes`, or empty when a checked condition names no code (every course of its
  // area). Code rc::Invalid with Message for a racecourse list that is not two-digit racecourse codes.
  struct JoClause {
    int Code = 0;
    std::string Message;
    std::string SQL;
    std::vector<std::string> Codes;
  };
  JoClause GetJoListSQL();

  // The race list of the run date: rc::Ok; rc::NotFound (no race; a message was shown); rc::Invalid (a refused
  // racecourse list, shown); rc::Exception (shown). A live run marks the races that have already started
  // (Hassozumi); KonyuzumiRace keeps those of them that were bought.
  int ChushutsuKihonRace();
  // Links every checked condition to the races of the list it selects, in grid order; the race and link counts.
  // rc::Ok, rc::Invalid (an inconsistent card or a condition that makes no query; shown), rc::NotFound (no
  // checked condition) or rc::Exception.
  int ChushutsuJokenRace();
  // 1 when a probability file a checked condition needs for a race of the list is missing (the list of them was
  // shown), else 0.
  int CheckShisuFile();
  // A checked condition of a local area.
  bool HasChihouJoken() const;
  // At the start of a live run that buys: each race of the list that the voting history (day files and vote logs
  // not yet distributed) already shows bought on the run day for an account of its conditions is done, with
  // what was bought as its amount and one screen-log line; it is not bought again and its hit check still runs,
  // also for a race whose post time has passed (Hassozumi). The amounts count in the run's totals. Then the
  // races whose post time has passed and that were not bought leave the list. A purchase record of the day whose
  // call's answer is unknown (UnitKonyuKiroku) marks its race so for its account, counting every line the call
  // sent unless the history holds rows of that call (they count already), nothing being added to the history;
  // records of other days count nowhere. Its screen-log lines and its warnings wait for the start of the run
  // (nothing is logged or shown before the confirmation). Throws when the history or the records cannot be read.
  void KonyuzumiRace();
  // At the start of a live run that buys, after KonyuzumiRace: by the day's record of hit checks and results
  // mails (UnitAutoSeiseki), a race taken over whose hit check an earlier run made is checked, with that
  // payout in the run's payout total, and a race whose results mail was sent is not mailed again. A hit check
  // counts so only while the history holds as many rows of the race as it counted: a race whose rows changed
  // since (a purchase confirmed as bought), or whose record does not tell its rows, is checked again, with one
  // screen-log line. A record that cannot be read is logged and leaves every race to be checked and mailed.
  // Throws when the history cannot be read.
  void HanteizumiRace();
  // The confirmation's counts: RaceCount and LinkCount := the races still to buy and their links; the result is
  // the number of bought races whose hit check is still to come.
  int CountKonyuKohoRace();

  // The prefix of the confirmation (for a run date after today early in the morning).
  const std::string& Prefix() const { return prefix_; }
  // The time as "hhnnss" read as a number.
  static int32_t StartTimeOf(const twrt::DateTime& t);
  // The captions of the end-condition inputs, in the order of ShuryoJokenTexts.
  static constexpr std::array<const char*, 3> kShuryoJokenNames{"購入金額", "収支（プラス）", "収支（マイナス）"};
  // The warning for an end-condition input that is no amount of TAutoHandleConfig::ShuryoJokenYen.
  static std::string ShuryoJokenError(std::size_t index);

  // Messages.
  static constexpr const char* kNoKaisaibi = "開催日が無効です";
  static constexpr const char* kTekichuSpanZero = "的中判定の間隔に0分は指定できません";
  static constexpr const char* kNoTaishoJoken = "対象となる抽出条件が一つもありません";
  static constexpr const char* kNoRace = "条件に合致するレースが一つもありません";
  static constexpr const char* kNoRaceData = "指定された日付のレースデータが存在しません";
  static constexpr const char* kNoTaishoRace = "対象となるレースデータが存在しません";
  static constexpr const char* kKihonRaceException = "自動運転 - 基本レース抽出例外";
  static constexpr const char* kDenmaMismatch = "出馬表データ不整合";
  static constexpr const char* kTekichuMachi = "的中判定待ちの購入済みレース数： ";
  static constexpr const char* kTomorrowPrefix = "設定されている開催年月日が\r\n明日の日付になっていますが\r\n";
  static const std::string kRakutenLoginFailed;
  // The refusal of a start while a purchase is not in the vote log (race, account, reason and record follow).
  static constexpr const char* kKirokuMikiroku =
      "投票ログに記録できていない購入があるため開始できません。\r\n"
      "ディスクの空きなどを確認してから、もう一度「開始」を押してください。";
  // The refusal of a start while the purchase records cannot be read (the reason follows).
  static constexpr const char* kKirokuFumei = "購入記録を確認できないため開始できません。";
  // What to do with a file of the records' folder that is no record: check the call of `race` (run day, race
  // and account; unknown when empty) with the betting service, then move the file out of `folder`.
  static std::string KirokuIdoText(const std::string& race, const std::string& folder);
  // The refusal of 開始 while `entry`, an entry of the records' folder `folder` that is no record, tells no race.
  static std::string KirokuFumeiText(const KonyuKirokuDamaged& entry, const std::string& folder);
  // The list of 開始 when purchase calls of any run day have no known answer or entries of the records' folder
  // that are no record tell a race: run day, race, account, amount sent, what it is (with why the answer is
  // unknown, KonyuKirokuFumeiRiyu; those of another day marked with kBetsuKaisaibi) and file of each, with the
  // user's choice for each.
  static constexpr const char* kKakuninText =
      "購入されたかどうか分からない投票があります。\r\n"
      "投票サービスの投票履歴で購入を確認してから、投票ごとに確認の結果を選んでください（複数の行を選んで一度に選べます）。"
      "確認できるまでは「あとで確認する」のままにしてください。\r\n"
      "「あとで確認する」とした投票のレースは、その開催日には再度投票せず、購入金額は購入したものとして数えます。\r\n";
  static constexpr const char* kKakuninHelp =
      "「送信どおり購入された」：送信した買い目を購入済みとして投票ログに記録します。\r\n"
      "「購入されていない」：購入記録を削除します。発走前のレースは再度投票できます。\r\n"
      "「あとで確認する」：購入記録をそのまま残します。";
  // After kKakuninHelp when entries that are no record are listed (the folder they go to follows).
  static constexpr const char* kKakuninDamaged =
      "「読めない購入記録」は、ファイル名か内容が示すレース（両方が違うときは両方）を、確認の結果を選ぶまで投票しません。\r\n"
      "「送信どおり購入された」とすると、そのレースをその開催日には再度投票しません。買い目を読めるときは投票ログに記録します。\r\n"
      "「購入されていない」とすると、ファイルを次のフォルダへ移します（内容はそのまま残ります）：";
  static constexpr const char* kBetsuKaisaibi = "（別の開催日）";
  static constexpr const char* kBetsuKaisaibiText = "別の開催日の投票は、今回のレースの投票と集計には含めません。";
  static constexpr const char* kKakuninCaption = "購入の確認";
  // What an entry is, in the list.
  static constexpr const char* kKakuninFumei = "購入を確認できない投票";
  static constexpr const char* kKakuninYomenai = "読めない購入記録";
  // The columns of the list, then the title of the choices' column.
  static constexpr std::array<const char*, 6> kKakuninColumns{"開催日", "レース", "口座", "金額", "内容", "購入記録"};
  static constexpr const char* kKakuninChoiceColumn = "確認の結果";
  // Its choices, in the order of Kakunin.
  enum Kakunin : std::size_t { KonyuSareta = 0, KonyuSarenai = 1, Atode = 2 };
  static constexpr std::array<const char*, 3> kKakuninChoices{"送信どおり購入された", "購入されていない",
                                                              "あとで確認する"};
  // The box after the list when entries that are no record were settled as bought but their lines could not be
  // read (each follows).
  static constexpr const char* kYomenaiKonyu =
      "次の購入記録は買い目を読めないため、投票履歴に記録できません（投票履歴と集計にこの購入は含まれません）。\r\n"
      "そのレースはその開催日には再度投票しません。購入の内容は投票サービスの投票履歴で確認してください。";
  // The refusal of a local condition when no local betting account is in use: where accounts are set up.
  static std::string NoRakutenAccountText();

 private:
  // Rows of the grid whose box is checked, from the top.
  std::vector<int> checkedRows() const;
  void loadRow(int row);
  bool loginTest();
  // A message to show once the window is usable again; none with an empty text.
  struct Notice {
    twrt::MsgType type = twrt::MsgType::Warning;
    std::string text;
  };
  void refuse(const std::string& text) const;
  void show(const Notice& notice) const;
  int kihonRace(Notice& notice);
  int jokenRace(Notice& notice);
  // A race whose stored post time is no time of day is left out: a screen-log line and an error entry name it.
  void passOver(const std::string& jo, int64_t raceNo, const std::string& hasso);
  int readKishuCodes(_RaceKanriWork& race, int64_t torokuTosu, Notice& notice);
  void beginRun();
  // Writes the vote logs of the purchase calls whose answer is known but not yet in the vote log: true, or the
  // refusal shown (naming the race, the account and the file) and false.
  bool finishKonyuKiroku();
  // The purchase calls of every run day whose answer is unknown and the entries of the records' folder that are
  // no record but tell a race: an event-log entry and a line of one list for each, with the user's word on each
  // (bought as sent, not bought, or later, the default), each choice in the event log. Calls bought as sent go
  // to the vote log as answered records do: true, or the refusal of finishKonyuKiroku shown and false. An entry
  // that tells no race refuses the start (false), naming it and what to do.
  bool settleKonyuKiroku();
  // The user's word on an entry that is no record; `name` names it in the texts. A text for kYomenaiKonyu when it
  // was bought and its lines could not be read.
  void settleDamaged(const KonyuKirokuDamaged& entry, std::size_t choice, const std::string& name,
                     std::vector<std::string>& unreadBought);
  // A local race with a link that can still be bought.
  bool hasChihouKonyuKoho() const;
  // A screen-log line of the start, written once the run has started.
  void note(const std::string& text);

  TAutoHandleRun& run_;
  std::string prefix_;
  std::vector<std::string> notes_;
  std::vector<std::string> warnings_;  // warnings of the start, shown once the run has started
  std::array<int64_t, 3> shuryo_{};  // the end conditions as checked: cap, profit bound, loss bound (yen)
};
