/*
 * Brings racing data from a data link into the database, in two ways that share one link, one
 * cancel flag and one activity mark. A stored import opens the link, waits for the download, reads
 * record by record into batches and moves the stored time on once everything is in. A real-time
 * fetch opens by a day or race key and hands its records straight to the tables. Run does the
 * first and may add a day fetch; the public fetches refuse to start while something else runs.
 * What differs between the JRA and the local link comes from the policy given at construction.
 */
#include "datalink/ClassJVImport.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "datalink/ClassTablesJV.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/UnitGeneral.h"
#include "platform/Clock.h"
#include "platform/DataLink.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"

using namespace twrt;

namespace {

constexpr int kReadBufferSize = 110000;
// Counted in files opened by a stored import, skipped ones included; the database connections are
// renewed before the next file once this many have been opened.
constexpr int kReconnectFiles = 100;
constexpr int kDownloadPollMsecs = 500;

// True for an empty string too, so callers check the length first.
bool digitsOnly(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Fetched in this order by RequestSokuhoInfo, which stops at the first failure. The chain length
// in kJVImportPolicy has to match the number of entries here.
const char* const kJVChain[] = {"0B12", "0B14"};

// A function-local static is built on first use, so a sink can be set during the start of the
// program; it is shared by every import object.
std::function<void(const std::string&)>& screenLog() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

// The process name of a day fetch and the text of its failure in RequestSokuhoInfo.
struct DayFetchTexts {
  const char* spec;
  const char* operation;
  const char* failure;
};
const DayFetchTexts kDayFetches[] = {
    {"0B12", "速報レース情報取得", "速報レース情報(成績確定後）取得エラー"},
    {"0B15", "速報レース情報取得0B15", "速報レース情報(出走馬名表～）取得エラー"},
    {"0B14", "速報開催情報取得", "速報開催情報(一括)取得エラー"},
};
// An unknown spec throws. DayFetch looks its texts up before its try block, so there the exception
// goes on to the caller instead of becoming a result code.
const DayFetchTexts& dayFetchTexts(const std::string& spec) {
  for (const auto& t : kDayFetches)
    if (spec == t.spec) return t;
  throw std::invalid_argument("no day fetch " + spec);
}

}  // namespace

const char* const kNVChain[] = {"0B15", "0B12", "0B14"};

// The values are positional and follow the field order of TLinkImportPolicy: a field added there
// in the middle shifts everything after it. The 2 after kJVChain is the length of that chain.
const TLinkImportPolicy kJVImportPolicy{
    false,
    kJVLinkCaption,
    "FormJVLink",
    "中央競馬",
    "JVLink - JVOpen実行(",
    "ImportJVData",
    "JVRead()でエラー発生  ",
    "JV-Link JVClose()",
    1986,
    "開始年は1986年以降である必要があります",
    true,
    "蓄積系ダウンロード 例外発生",
    nullptr,
    false,
    kJVChain,
    2,
    false,
    "JVRead()でエラー発生  ",
    "速報オッズ取得",
    "速報データ取得",
    true,
    "速報系ダウンロード 例外発生",
    &TJVImport::JVErrorText,
};

// The same fields for the local link. Its chain has 3 entries, starting with 0B15, which the JRA
// chain leaves out.
const TLinkImportPolicy kNVImportPolicy{
    true,
    kNVLinkCaption,
    "FormNVLink",
    "地方競馬",
    "NVLink - NVOpen実行(",
    "ImportNVData",
    "ExecNVReadChikuseki#NVRead()でエラー発生：",
    "NV-Link NVClose()",
    2005,
    "開始年は2005年以降である必要があります",
    false,
    "蓄積系ダウンロード　例外発生：リターンコード：0",
    "> 蓄積系ダウンロード　例外発生：0",
    true,
    kNVChain,
    3,
    true,
    "ExecNVReadSokuho#NVRead()でエラー発生：",
    "地方速報オッズ取得",
    "速報データ取得（RequestSokuhoInfo）",
    false,
    "速報系ダウンロード　例外発生：リターンコード：0",
    &TJVImport::NVErrorText,
};

void SetSokuhoScreenLog(std::function<void(const std::string&)> sink) { screenLog() = std::move(sink); }

// Marks what the import does for the length of a scope; a fetch that starts while nothing else runs
// tells the view, so the window disables its import button.
class TJVImport::Busy {
 public:
  // The earlier activity is kept because scopes nest: Run with mode 0 goes Idle, StoredImport,
  // Sokuho, StoredImport, Idle. The inner fetch starts from StoredImport, so the view is told
  // nothing about it.
  Busy(TJVImport& import, Activity activity) : import_(import), previous_(import.activity_) {
    import_.activity_ = activity;
    tellView_ = previous_ == Activity::Idle && activity == Activity::Sokuho;
    if (tellView_) import_.view_.SetFetching(true);
  }
  // The activity goes back before the view hears of it, so a view that starts something from that
  // call finds the import free again.
  ~Busy() {
    import_.activity_ = previous_;
    if (tellView_) import_.view_.SetFetching(false);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  TJVImport& import_;
  Activity previous_;
  bool tellView_ = false;
};

// The link may be null: the opens then report rc::Exception, and closing does nothing and returns
// rc::Ok.
TJVImport::TJVImport(DataLink* link, TJVTables& tables, TdmdHL& dm, TConfig& config, TJVImportView& view,
                     const TLinkImportPolicy& policy)
    : InitText(linkInitText(policy.local ? LinkKind::NVLink : LinkKind::JVLink)),
      link_(link),
      tables_(tables),
      dm_(dm),
      config_(config),
      view_(view),
      policy_(policy) {}

void TJVImport::TagLog(const std::string& text) const {
  if (ErrorLog) ErrorLog->AddTagLog(policy_.caption, text);
}

void TJVImport::ErrorEntry(int code, const std::string& operation, const std::string& content,
                           const std::string& detail) const {
  if (ErrorLog) ErrorLog->AddErrorLog(code, std::string(policy_.unit) + " - " + operation, content, detail);
}

// ---- parameters ----

TJVParamCheck TJVImport::SetSabunParam() {
  Param.ImportFlag = 1;
  Param.DataSpec = "RACE";
  // The start is the time kept by the last complete import, so just the newer data is asked for.
  Param.FromTime = LatestTime("RACE");
  Param.Option = 1;
  return {};
}

TJVParamCheck TJVImport::SetKobetsuParam(const TJVImportInput& in) {
  try {
    if (!in.KobetsuRace) return {rc::Invalid, "取得対象データ種別が指定されていません", "chkKobetsuRACE"};
    Param.ImportFlag = 1;
    Param.DataSpec = "RACE";
    Param.FromTime = in.KobetsuDate + in.KobetsuTime;
    Param.Option = in.OptionSetup ? 3 : 1;
    // Date and time joined have to make yyyymmddhhnnss: "20240106" and "000000" pass, while a time
    // without its seconds gives 12 characters and is turned away.
    if (Param.FromTime.size() != 14 || !digitsOnly(Param.FromTime))
      return {rc::Invalid, "日付・時刻の指定が不正です", "edtKobetsuDateRACE"};
    return {};
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorEntry(rc::Exception, "個別取得パラメタ設定", e.what(), "");
    return {rc::Invalid, "", ""};
  }
}

TJVParamCheck TJVImport::SetSetupParam(const TJVImportInput& in) {
  try {
    const auto year = ToInt32(in.SetupYear);
    if (!year) return {rc::Invalid, "開始年の指定が不正です", "edtSetupFromYY"};
    const auto month = ToInt32(in.SetupMonth);
    if (!month) return {rc::Invalid, "開始月の指定が不正です", "edtSetupFromMM"};
    if (*year < policy_.setupFromYear) return {rc::Invalid, policy_.setupYearWarning, "edtSetupFromYY"};
    // The month is rebuilt from its parsed number, so "4" and "04" both become "04". With the year
    // 2010 the start is 20100401000000, the first of the month at midnight.
    std::string mm = std::to_string(*month);
    if (mm.size() < 2) mm = "0" + mm;
    Param.FromTime = in.SetupYear + mm + "01" + "000000";
    if (!in.SetupRace) return {rc::Invalid, "取得対象データ種別が指定されていません", "chkSetupRACE"};
    Param.DataSpec = "RACE";
    Param.ImportFlag = 1;
    Param.Option = 3;
    return {};
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorEntry(rc::Exception, "セットアップ取得パラメタ設定", e.what(), "");
    return {rc::Invalid, "", ""};
  }
}

TJVParamCheck TJVImport::SetParam(const TJVImportInput& in) {
  // Starts from the defaults, so no value of an earlier choice is left behind when a check below
  // fails.
  Param = {};
  switch (in.Mode) {
    case 0: return SetSabunParam();
    case 1: return SetKobetsuParam(in);
    case 2: return SetSetupParam(in);
  }
  return {rc::Invalid, "", ""};
}

// ---- run ----

int TJVImport::Run(int mode) {
  // A second run, or one begun from a message handled during a fetch, would use the same link and
  // cancel flag, so it is turned away before anything is touched.
  if (activity_ != Activity::Idle) {
    TagLog("速報系データの取得中のため蓄積系データのインポートを行いません");
    return rc::Invalid;
  }
  Busy busy(*this, Activity::StoredImport);
  OpenedFiles = 0;
  const std::string area = policy_.area;
  Log(area + "　蓄積系データのインポート開始");
  int result = rc::Ok;
  // Without the import flag the result stays rc::Ok and the run goes on to what follows the stored
  // import.
  if (Param.ImportFlag == 1) result = ImportJVData(Param.DataSpec, Param.FromTime, Param.Option);
  // These two codes mean the link could not deliver at all, so the day fetch and the saving of
  // settings are left out. Other failures, such as a cancelled read, come back as rc::Invalid and
  // still go through here.
  if (result != rc::DownloadError && result != rc::Exception) {
    Log("");
    Log(area + "　蓄積系データのインポート終了");
    if (mode == 0) {
      Log("");
      Log(area + "　速報系データのインポート開始");
      {
        // DayFetch is called directly because the guarded fetches would refuse during a stored
        // import. Its result is not passed on: the run's code tells of the stored import alone.
        Busy fetch(*this, Activity::Sokuho);
        DayFetch("0B15", today());
      }
      Log(area + "　速報系データのインポート終了");
    }
    config_.SaveToFile();
    if (BroadcastConfigChange) BroadcastConfigChange();
  }
  // Done after failed imports as well.
  ReconnectDatabase();
  return result;
}

int TJVImport::ImportJVData(const std::string& spec, const std::string& fromTime, uint8_t option) {
  try {
    view_.SetStatus(2, "データ種別：" + spec + "を処理中");
    Log("");
    Log("データ種別：" + spec);
    const int open = OpenChikuseki(spec, fromTime, option);
    int read = rc::Ok;
    if (open == rc::Ok) {
      // The link has to be closed before the exception goes on to the outer handler, or the next
      // open would meet one still in use.
      try {
        read = ExecJVReadChikuseki();
      } catch (...) {
        CloseJVLink();
        throw;
      }
    }
    CloseJVLink();
    if (open == rc::DownloadError || open == rc::Exception) {
      Log("処理を中止します");
      return open;
    }
    // Nothing new counts as success, and the stored time stays where it was.
    if (open == rc::NotFound) {
      Log("新規データはありません");
      return rc::Ok;
    }
    if (open != rc::Ok) {
      Log("ダウンロードできませんでした");
      Log("ダウンロード・エラーコード = " + std::to_string(open));
      return rc::Invalid;
    }
    // Returning here leaves the stored time unchanged, so the next import asks for the same span
    // again and reads the missing records.
    if (read != rc::Ok) {
      Log("DBに反映されなかったデータがあります");
      Log("読込処理エラーコード = " + std::to_string(read));
      return rc::Invalid;
    }
    Log("全件DBに反映されました");
    // The stored time moves on only once the rows are on the disk, so that whatever a power cut took
    // is read again by the next import.
    for (twrt::db::Connection* con : {&dm_.conRace, &dm_.conRacese})
      if (con->connected()) con->syncCommits();
    // When the open gave no file time and the policy asks for it, the start time of this request
    // is stored again in place of an empty stamp.
    const std::string& stamp =
        LastFileTimestamp.empty() && policy_.emptyTimestampKeepsFromTime ? fromTime : LastFileTimestamp;
    if (policy_.local)
      config_.SetNVLatestTime(spec, stamp);
    else
      config_.SetJVLatestTime(spec, stamp);
    config_.SaveToFile();
    return rc::Ok;
  } catch (const std::exception& e) {
    ErrorEntry(rc::Exception, policy_.importOperation, e.what(), "Exception");
    Log("DBに反映されなかったデータがあります");
    return rc::Invalid;
  }
}

int TJVImport::OpenChikuseki(const std::string& spec, const std::string& fromTime, uint8_t option) {
  TagLog(policy_.openLine + spec + ")");
  // A cancel left from an earlier operation would otherwise stop this one at its first check.
  CancelFlag = 0;
  Log("");
  Log("> ダウンロード開始");
  int r;
  try {
    // A missing link takes the same path as one that fails, so both end as rc::Exception with the
    // policy's log line.
    if (!link_) throw DataLinkUnavailable("JV-Linkを利用できません");
    link_->init(InitText);
    LastFileTimestamp.clear();
    ReadCount = DownloadCount = 0;
    r = link_->open(spec, fromTime, option, ReadCount, DownloadCount, LastFileTimestamp);
  } catch (const std::exception&) {
    TagLog(policy_.storedFaultLine);
    if (policy_.storedFaultLog) Log(policy_.storedFaultLog);
    // The link is set up afresh after the fault when the policy asks for it; a failure of that
    // attempt is swallowed, as the open is reported as failed either way.
    if (policy_.reinitAfterStoredFault) {
      try {
        if (link_) link_->init(InitText);
      } catch (...) {
      }
    }
    return rc::Exception;
  }
  view_.SetDownloadBar(DownloadCount, 0);
  view_.SetReadBar(ReadCount, 0);
  view_.Pump();
  if (r == linkrc::Ok) {
    // With nothing to download the bar is shown full at once. Otherwise WaitDownload is polled
    // while it returns 1, and its last value replaces the open's code and is judged below.
    if (DownloadCount > 0) {
      while ((r = WaitDownload()) == 1) WaitWithMessages(kDownloadPollMsecs);
    } else {
      view_.SetDownloadBar(1, 1);
    }
  }
  int result;
  if (r == linkrc::Ok) {
    result = rc::Ok;
  } else if (r == linkrc::NoData) {
    // Kept apart from the errors so that ImportJVData can report "no new data" and succeed.
    result = rc::NotFound;
  } else if (IsDownloadError(r)) {
    Log("> ダウンロード・エラー：" + ErrorText(r));
    result = rc::DownloadError;
  } else {
    result = rc::Invalid;
  }
  Log("> ダウンロード終了");
  return result;
}

// One poll of the download: 1 while files are missing, 0 when done, otherwise a code that ends the
// wait. The link's status is the number of files finished: with 12 to fetch, 5 sets the bar to 5
// of 12 and returns 1, and 12 returns 0.
int TJVImport::WaitDownload() {
  // Messages are handled before the flag is read, so a cancel pressed since the last poll takes
  // effect now.
  view_.Pump();
  if (CancelFlag == 9) {
    link_->cancel();
    Log("> ダウンロード キャンセル");
    return rc::Cancelled;
  }
  const int status = link_->status();
  // Negative values are the link's own error codes and go back unchanged, for IsDownloadError and
  // ErrorText to read.
  if (status < 0) return status;
  if (status < DownloadCount) {
    view_.SetDownloadBar(DownloadCount, status);
    return 1;
  }
  if (status == DownloadCount) {
    view_.SetDownloadBar(DownloadCount, DownloadCount);
    view_.Pump();
    return 0;
  }
  return rc::Invalid;
}

void TJVImport::ShowReadBar(int64_t sizeSum) const {
  // Both in kilobytes, so maximum and position always share their unit.
  const auto kb = [](int64_t bytes) { return static_cast<int>(std::min<int64_t>(bytes / 1000, INT32_MAX)); };
  // The maximum is at least 1 and the position is held to it. A total of 2,500,000 bytes gives
  // 2500; one of 500 bytes gives a maximum of 1 and a position of 0.
  view_.SetReadBar(std::max(1, kb(readMaximum_)), std::min(kb(sizeSum), std::max(1, kb(readMaximum_))));
}

// Reads until the link has no more files and returns rc::Ok only then. An error or a cancel leaves
// at once, and ImportJVData then keeps the old stored time.
int TJVImport::ExecJVReadChikuseki() {
  Log("> 読込処理開始");
  readMaximum_ = link_->totalReadSize();
  TotalRecords = 0;
  TotalBytes = 0;
  int64_t fileRecords = 0;
  int64_t sizeSum = 0;
  ShowReadBar(0);
  view_.SetTotalReadCount("0");
  view_.SetReadingCount("0");

  TJVBatch batch(tables_, config_.CommitKensuJV);
  std::string record, fileName, currentFile;
  record.reserve(kReadBufferSize);
  // What a stop or a read error leaves open goes back; those records are read again next time.
  struct Guard {
    // The guard is declared after the batch and so is destroyed first, while the batch still
    // exists. It acts on every way out, exceptions included.
    TJVBatch& b;
    ~Guard() { b.Abandon(); }
  } guard{batch};

  auto skipFile = [&](const std::string& type) {
    Log("> " + fileName + " (" + type + ") スキップ");
    link_->skip();
    // A skipped file still counts its full size, so the bar keeps pace. Setting the record count
    // to 0 makes the next record the first of a new file.
    sizeSum += link_->currentFileSize();
    ShowReadBar(sizeSum);
    fileRecords = 0;
  };

  for (;;) {
    view_.Pump();
    if (CancelFlag == 9) {
      Log("> 読込処理 キャンセル");
      return rc::Cancelled;
    }
    int size = kReadBufferSize;
    const int r = link_->read(record, size, fileName);
    // A positive value means a record was read. Below, NoData marks the end of one file and Ok the
    // end of them all; anything else is an error.
    if (r > 0) {
      const std::string type = record.substr(0, 2);
      if (fileRecords == 0) {
        view_.SetStatus(3, fileName);
        view_.SetReadingCount("0");
        // Done between files, before BeginFile, so that no file has its connection replaced
        // halfway. After 100 opened files, the next one reconnects first and becomes number 1 of
        // the new count.
        if (OpenedFiles >= kReconnectFiles) {
          ReconnectDatabase();
          OpenedFiles = 0;
        }
        // The record type, the first two characters, decides whether the file is wanted. A skip
        // drops the whole file, including the record just read.
        const int o = batch.BeginFile(type);
        ++OpenedFiles;
        if (o == rc::Skip) {
          skipFile(type);
          continue;
        }
        if (o != rc::Ok) return o;
        currentFile = fileName;
      }
      ++fileRecords;
      ++TotalRecords;
      TotalBytes += static_cast<int64_t>(record.size());
      view_.SetReadingCount(std::to_string(fileRecords));
      // Type and size were taken beforehand, and nothing looks at the record after this call until
      // the next read fills it again.
      const int rr = batch.ReflectTaking(record);
      // A record older than the stored one is no failure: the newer row stays and reading goes on.
      if (rr == rc::Older || rr == rc::Ok) continue;
      if (rr == rc::Skip) {
        skipFile(type);
        continue;
      }
      Log("> " + fileName + " " + std::to_string(fileRecords) + "件目でエラー");
      return rr;
    }
    if (r == linkrc::NoData) {
      view_.SetTotalReadCount(std::to_string(TotalRecords));
      sizeSum += link_->currentFileSize();
      ShowReadBar(sizeSum);
      // The end of a file closes its batch. The success line and the reset of the count come after
      // that, so a file is reported as read only once its last rows are committed.
      if (batch.EndFile() != rc::Ok) {
        // The file's last batch could not be committed: it is not in the tables.
        Log("> " + fileName + " エラー" + std::to_string(rc::Invalid));
        return rc::Invalid;
      }
      Log("> " + fileName + " " + std::to_string(fileRecords) + "件");
      fileRecords = 0;
      continue;
    }
    if (r == linkrc::Ok) {
      // Fills the bar even if the file sizes did not add up to the announced total.
      ShowReadBar(readMaximum_);
      Log("> 読込処理終了");
      return rc::Ok;
    }
    if (ErrorLog) ErrorLog->AddLog(policy_.chikusekiReadError + ErrorText(r));
    Log("> " + fileName + " エラー" + std::to_string(r));
    return r;
  }
}

// Also called after an open that failed. The callers go by the result of their open and read, so a
// failed close is logged and changes nothing else.
int TJVImport::CloseJVLink() {
  if (!link_) return rc::Ok;
  const int r = link_->close();
  resetCursor();
  if (r != linkrc::Ok && ErrorLog) ErrorLog->AddErrorLog(r, policy_.closeProcess, ErrorText(r), "終了エラー");
  return r;
}

void TJVImport::ReconnectDatabase() {
  // A failure is logged and not thrown, so it cannot replace the result of the import that called
  // this.
  try {
    dm_.CloseRaceConnections();
    dm_.OpenRaceConnections();
  } catch (const std::exception& e) {
    ErrorEntry(rc::Invalid, "ReconnectDatabase", e.what(), "");
  }
}

// ---- link codes ----

bool TJVImport::IsDownloadError(int code) {
  // Codes outside these ranges end as rc::Invalid instead of rc::DownloadError, and that decides
  // whether Run goes on. For example, -303 stops the run, while -304 still lets it save the
  // settings and do the day fetch.
  return (code <= -101 && code >= -103) || (code <= -201 && code >= -203) || code == -211 ||
         (code <= -301 && code >= -303) || (code <= -401 && code >= -403) || (code <= -411 && code >= -413) ||
         code == -421 || code == -431 || (code <= -501 && code >= -504);
}

namespace {

const std::pair<int, const char*> kJVTexts[] = {
    {0, "正常"},
    {-1, "該当データなし"},
    {-2, "セットアップダイアログでキャンセルが押された"},
    {-100, "パラメタが不正あるいはレジストリへの保存に失敗"},
    {-101, "sidが設定されていない"},
    {-102, "sidが64byteを超えている"},
    {-103, "sidが不正"},
    {-111, "dataspecパラメタが不正"},
    {-112, "fromdateパラメタが不正"},
    {-113, "todateパラメタが不正"},
    {-114, "keyパラメタが不正"},
    {-115, "optionパラメタが不正"},
    {-116, "dataspecとoptionの組み合わせが不正"},
    {-201, "JVInitが行われていない"},
    {-202, "前回のJVOpen/JVRTOpenに対してJVCloseが呼ばれていない"},
    {-203, "JVOpenが行われていない"},
    {-211, "レジストリ内容が不正"},
    {-301, "認証エラー"},
    {-302, "サービスキーの有効期限切れ"},
    {-303, "サービスキーが設定されていない"},
    {-304, "JRAレーシングビュアー連携機能認証エラー"},
    {-401, "JV-Link内部エラー"},
    {-402, "ダウンロードしたファイルが異常（サイズ=0）"},
    {-403, "ダウンロードしたファイルが異常（データ内容）"},
    {-411, "サーバエラー（HTTPステータス404NotFound）"},
    {-412, "サーバエラー（HTTPステータス403Forbidden）"},
    {-413, "サーバエラー（HTTPステータス200,403,404以外）"},
    {-421, "サーバエラー（サーバの応答が不正）"},
    {-431, "サーバエラー（サーバアプリケーション内部エラー）"},
    {-501, "セットアップ処理においてCD-ROMが無効"},
    {-502, "ダウンロード失敗"},
    {-503, "ファイルが見つからない"},
    {-504, "サーバメンテナンス中"},
    {rc::Exception, "Turfwright固有のエラー"},
};

// Where the local link's texts differ.
const std::pair<int, const char*> kNVTexts[] = {
    {-3, "NVReadエラー。ファイルダウンロード中。少し待ってから再開してください。"},
    {-201, "NVInitが行われていない"},
    {-202, "前回のNVOpen/NVRTOpenに対してNVCloseが呼ばれていない"},
    {-203, "NVOpenが行われていない"},
    {-304, "NARレーシングビュアー連携機能認証エラー"},
    {-401, "UmaConn内部エラー"},
};

// Returns null for a code that is not in the table; NVErrorText relies on that to try the second
// table, and errorLine to use its general text.
template <size_t N>
const char* textOf(const std::pair<int, const char*> (&table)[N], int code) {
  for (const auto& [c, t] : table)
    if (c == code) return t;
  return nullptr;
}

std::string errorLine(int code, const char* text) {
  return std::to_string(code) + " （" + (text ? text : "その他エラー") + "）";
}

}  // namespace

std::string TJVImport::JVErrorText(int code) { return errorLine(code, textOf(kJVTexts, code)); }

// The local table is asked first and the shared one fills the gaps: -201 names NVInit, while -301
// is found only in the shared texts. Local wording for another code needs just an entry in
// kNVTexts.
std::string TJVImport::NVErrorText(int code) {
  const char* text = textOf(kNVTexts, code);
  return errorLine(code, text ? text : textOf(kJVTexts, code));
}

std::string TJVImport::LatestTime(const std::string& spec) const {
  std::string stamp;
  if (policy_.local)
    config_.GetNVLatestTime(spec, stamp);
  else
    config_.GetJVLatestTime(spec, stamp);
  return stamp;
}



// ---- real-time fetches ----

bool TJVImport::Refused(const std::string& what) const {
  // Has to be asked before a Busy scope is opened: afterwards the caller's own mark would make it
  // refuse itself.
  if (activity_ == Activity::Idle) return false;
  TagLog((activity_ == Activity::StoredImport ? "蓄積系データのインポート中のため" : "速報系データの取得中のため") +
         what + "を行いません");
  return true;
}

// Opens without reading or closing: on rc success the link stays open for ExecJVReadSokuho. The
// activity mark covers the open alone and is gone on return.
int TJVImport::OpenSokuho(const std::string& spec, const std::string& key) {
  if (Refused("速報系ダウンロード（" + spec + "," + key + "）")) return rc::Invalid;
  Busy busy(*this, Activity::Sokuho);
  return OpenSokuhoLink(spec, key);
}

int TJVImport::OpenSokuhoLink(const std::string& spec, const std::string& key) {
  TagLog("速報系ダウンロード実行（" + spec + "," + key + "）");
  // ReadSokuho judges its outcome by this flag, so it has to be 0 before each read; a value of -1
  // or 9 from an earlier fetch would turn a good read into a failure.
  CancelFlag = 0;
  try {
    if (!link_) throw DataLinkUnavailable("no data link");
    link_->init(InitText);
    // The link's own code goes back unchanged, so callers can tell "no data" from an error; an
    // exception becomes rc::Exception.
    return link_->rtOpen(spec, key);
  } catch (const std::exception&) {
    TagLog(policy_.sokuhoFaultLine);
    if (policy_.reinitAfterSokuhoFault && link_) {
      try {
        link_->init(InitText);
      } catch (...) {
      }
    }
    return rc::Exception;
  }
}

// Reads what an earlier OpenSokuho opened, and leaves the closing to the caller.
int TJVImport::ExecJVReadSokuho() {
  if (Refused("速報系データの読込")) return rc::Invalid;
  Busy busy(*this, Activity::Sokuho);
  try {
    return link_ ? ReadSokuho() : rc::Invalid;
  } catch (const std::exception& e) {
    ErrorEntry(rc::Exception, "ExecJVReadSokuho", e.what(), "");
    return rc::Invalid;
  }
}

// The loop has several ways out and CancelFlag carries the reason to the end: 0 for a complete
// read, 9 for a cancel, -1 for an error. Callers hold the activity mark and have opened the link.
int TJVImport::ReadSokuho() {
  Log("> 読込処理開始");
  readMaximum_ = link_->totalReadSize();
  int64_t sizeSum = 0, total = 0, fileCount = 0;
  ShowReadBar(0);
  view_.SetTotalReadCount("0");
  std::string record, fileName, currentFile;
  record.reserve(kReadBufferSize);
  for (;;) {
    view_.Pump();
    if (CancelFlag == 9) {
      Log("> 読込処理 キャンセル");
      break;
    }
    int size = kReadBufferSize;
    const int r = link_->read(record, size, fileName);
    if (r > 0) {
      currentFile = fileName;
      const int rr = tables_.ReflectSokuhoRecord(record);
      if (rr == rc::Ok || rr == rc::Older) {
        ++fileCount;
        ++total;
        // Runs on across the fetches of a chain, unlike the two local counts; RequestSokuhoInfo
        // resets it and reads it after its last fetch.
        ++sokuhoRecords_;
        view_.SetTotalReadCount(std::to_string(total));
        continue;
      }
      // Where the policy allows it, a file whose record is not wanted is passed over and the fetch
      // goes on. Otherwise the same code ends the read as an error.
      if (rr == rc::Skip && policy_.skipUnwrittenSokuho) {
        link_->skip();
        continue;
      }
      CancelFlag = -1;
      break;
    }
    if (r == linkrc::NoData) {
      sizeSum += link_->currentFileSize();
      ShowReadBar(sizeSum);
      Log("> " + currentFile + " " + std::to_string(fileCount) + "件");
      fileCount = 0;
      continue;
    }
    if (r == linkrc::Ok) {
      ShowReadBar(readMaximum_);
      break;
    }
    if (ErrorLog) ErrorLog->AddLog(policy_.sokuhoReadError + policy_.errorText(r));
    Log("> " + fileName + " エラー" + std::to_string(r));
    CancelFlag = -1;
    break;
  }
  if (CancelFlag == 0) {
    Log("> 読込処理終了");
    return rc::Ok;
  }
  if (CancelFlag == 9) {
    Log("> 読込処理キャンセル");
    return rc::Cancelled;
  }
  Log("> 読込処理中にエラー");
  return rc::Invalid;
}

// One real-time fetch for a day: open, read between opening and closing the tables, close the
// link. The two flags tell the handler below what still has to be undone. Callers already hold the
// activity mark.
int TJVImport::DayFetch(const char* spec, const Date& raceDay) {
  const DayFetchTexts& texts = dayFetchTexts(spec);
  bool opened = false;
  bool tablesOpen = false;
  try {
    const int open = OpenSokuhoLink(spec, fmt::ymd(raceDay));
    opened = true;
    int result = rc::Ok;
    // A day without data succeeds, and the tables are not opened for it.
    if (open == linkrc::NoData) {
      result = rc::Ok;
    } else if (open != linkrc::Ok) {
      result = rc::Invalid;
    } else if (tables_.OpenSokuhoTables() != rc::Ok) {
      result = rc::Invalid;
    } else {
      tablesOpen = true;
      const int read = ReadSokuho();
      // Cleared before either close, so an exception thrown by the close itself does not make the
      // handler close the tables a second time.
      tablesOpen = false;
      if (read != rc::Ok) {
        // The tables are told how the read went: 0 after a failed or cancelled one, 1 after a
        // complete one. In the second case the close can still fail the fetch.
        tables_.CloseSokuhoTables(0);
        result = rc::Invalid;
      } else {
        result = tables_.CloseSokuhoTables(1) == rc::Ok ? rc::Ok : rc::Invalid;
      }
    }
    CloseJVLink();
    return result;
  } catch (const std::exception& e) {
    if (tablesOpen) tables_.CloseSokuhoTables(0);
    if (opened) {
      // A second exception from closing is dropped so that the first one, the cause, gets logged.
      try {
        CloseJVLink();
      } catch (...) {
      }
    }
    ErrorEntry(rc::Exception, texts.operation, e.what(), "開催日 = " + fmt::shortDate(raceDay));
    return rc::Invalid;
  }
}

// The entry for a single fetch from outside. Run and RequestSokuhoInfo call DayFetch themselves,
// as their own mark would cause a refusal here.
int TJVImport::GuardedDayFetch(const char* spec, const Date& raceDay) {
  if (Refused(dayFetchTexts(spec).operation)) return rc::Invalid;
  Busy busy(*this, Activity::Sokuho);
  return DayFetch(spec, raceDay);
}

int TJVImport::GetSokuhoRaceSeiseki(const Date& raceDay) { return GuardedDayFetch("0B12", raceDay); }
int TJVImport::GetSokuhoRace(const Date& raceDay) { return GuardedDayFetch("0B15", raceDay); }
int TJVImport::GetSokuhoKaisaiIkkatsu(const Date& raceDay) { return GuardedDayFetch("0B14", raceDay); }

int TJVImport::RequestSokuhoInfo(const Date& raceDay) {
  if (Refused("速報開催情報取得")) return rc::Invalid;
  Busy busy(*this, Activity::Sokuho);
  try {
    TagLog("速報開催情報取得メソッド");
    // Reset before the chain, so the count tested at the end belongs to this day alone.
    sokuhoRecords_ = 0;
    if (tables_.BeginSokuhoDay(raceDay) != rc::Ok) return rc::Invalid;
    for (int i = 0; i < policy_.chainLength; ++i) {
      const char* spec = policy_.chain[i];
      const int r = DayFetch(spec, raceDay);
      // A fetch that found no data also returns rc::Ok, so the chain goes on. The first real
      // failure ends it, and the day is then not flushed.
      if (r == rc::Ok) continue;
      const std::string failure = dayFetchTexts(spec).failure;
      TagLog(failure);
      if (screenLog()) screenLog()(failure + "：" + std::to_string(r));
      return rc::Invalid;
    }
    // When the flush finds nothing, the count decides: some records read means success, while a
    // day on which each fetch came back without data ends as rc::Invalid.
    const int flush = tables_.FlushSokuhoDay(raceDay);
    // A day whose records held no day-file lines leaves the day files as they are: still current.
    if (flush == rc::Ok || (flush == rc::NotFound && sokuhoRecords_ > 0)) return rc::Ok;
    return rc::Invalid;
  } catch (const std::exception& e) {
    ErrorEntry(rc::Exception, policy_.requestProcess, e.what(), "開催日 = " + fmt::shortDate(raceDay));
    return rc::Invalid;
  }
}

int TJVImport::GetSokuhoOdds(const std::string& joCode, int raceNo, const Date& raceDay) {
  if (Refused("速報オッズ取得")) return rc::Invalid;
  Busy busy(*this, Activity::Sokuho);
  // Built outside the try block so that the handler can log it, even when the checks fail before
  // the race number is added.
  std::string key = fmt::ymd(raceDay) + joCode;
  try {
    TagLog("速報オッズ取得メソッド");
    if (joCode.size() != 2 || !digitsOnly(joCode) || raceNo < 1 || raceNo > 99)
      throw std::invalid_argument("競馬場コードまたはレース番号が不正です");
    // The race takes two digits: racecourse "06" and race 5 add "0605" after the day.
    key += (raceNo < 10 ? "0" : "") + std::to_string(raceNo);
    const int open = OpenSokuhoLink("0B30", key);
    // When the open fails, the caller gets its code as it is, "no data" included, not a general
    // rc::Invalid.
    int result = open;
    if (open == linkrc::Ok) {
      // Reset only after a successful open, so a request that brings no odds leaves the odds file
      // untouched.
      tables_.ResetOddsFile();
      try {
        result = ReadSokuho();
      } catch (...) {
        // Odds read before the exception are saved too, and the link is closed, before the outer
        // handler logs the error.
        tables_.SaveOddsFile();
        CloseJVLink();
        throw;
      }
      // What was read before a failure is kept.
      if (tables_.SaveOddsFile() != rc::Ok && result == rc::Ok) result = rc::Invalid;
    }
    CloseJVLink();
    return result;
  } catch (const std::exception& e) {
    ErrorEntry(rc::Exception, policy_.oddsProcess, e.what(), "Key = " + key);
    return rc::Invalid;
  }
}
