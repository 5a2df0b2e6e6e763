/*
 * Downloads one period's probability lines and stores each acceptable line through the JRA or the
 * local odds writer. GetBaseURL settles the base address and the file extension that the download
 * puts together. Start then empties the temp folder, fetches the period file into it and imports
 * what is there, so the file on disk is the only link between the two halves. CancelFlag is
 * cleared by Start and read after a transfer and once per line. Failures are caught inside the
 * steps and come back as result codes.
 */
#include "datalink/ClassYosoOddsImport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QUrl>
#include <exception>
#include <filesystem>
#include <thread>

#include "datalink/UnitDataPath.h"
#include "datalink/UnitJVRecord.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/UnitGeneral.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/ResultCodes.h"
#include "platform/Shell.h"
#include "platform/TextLines.h"

using namespace twrt;

namespace {

constexpr int kFirstYear = 2010;
constexpr char kKind[] = "YOSOU";

void tagLog(const std::string& text) {
  if (ErrorLog) ErrorLog->AddTagLog(kYosoOddsCaption, text);
}

void errorEntry(int code, const std::string& process, const std::string& content, const std::string& detail = "") {
  if (ErrorLog) ErrorLog->AddErrorLog(code, process, content, detail);
}

std::string readWholeFile(const std::string& path) {
  std::string bytes;
  if (!twrt::readFileBytes(path, bytes)) throw std::runtime_error("ファイルを開けません : " + path);
  return bytes;
}

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Only `s` is lowered, so `prefix` must be given in lower case.
bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

TYosoOddsImport::TYosoOddsImport(TConfig& config, TdmdHL& dm, TYosoOddsView& view, TYosoOddsWriter& jraWriter,
                                 TYosoOddsWriter& narWriter)
    : TempPath(config.AppPath + "/Temp"),
      BaseURL(config.YosoOddsBaseURL),
      config_(config),
      dm_(dm),
      view_(view),
      jraWriter_(jraWriter),
      narWriter_(narWriter) {}

// ---- periods ----

std::vector<TYosoYear> TYosoOddsImport::YearList(int year) {
  std::vector<TYosoYear> rows{{"最新", "0000"}};
  // The list is short by design (one row per year since 2010); a clock far outside that is refused.
  if (year - 2008 > 255) {
    // 2263 is the last year accepted (2263 - 2008 = 255); a refused year still yields the "0000"
    // row.
    errorEntry(rc::Exception, "FormYosoOdds - SetYearList", "年が範囲外です : " + std::to_string(year));
    return rows;
  }
  // Newest first: 2012 gives 2012, 2011 and 2010 after the "0000" row. A year before 2010 adds
  // nothing.
  for (int y = year; y >= kFirstYear; --y) rows.push_back({std::to_string(y) + "年分", std::to_string(y)});
  return rows;
}

std::vector<TYosoYear> TYosoOddsImport::YearList() { return YearList(today().year); }

// ---- addresses ----

std::string TYosoOddsImport::UrlHost(const std::string& url) {
  // An empty result means no usable host, and HostWithin matches nothing against it. The encoded,
  // lower-case form lets hosts be compared byte by byte.
  if (!isWebAddress(url)) return {};
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  return u.host(QUrl::FullyEncoded).toLower().toStdString();
}

bool TYosoOddsImport::HostWithin(const std::string& host, const std::string& domain) {
  if (host.empty() || domain.empty()) return false;
  if (host == domain) return true;
  // The character before the suffix must be a dot: for the domain "b.c", "a.b.c" matches but
  // "xab.c" does not. The extra 1 in the length test demands at least one character before that
  // dot, so ".b.c" fails too.
  return host.size() > domain.size() + 1 && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

bool TYosoOddsImport::IsAcceptedBaseURL(const std::string& url, const std::string& defaultBase) {
  constexpr char kScheme[] = "https://";
  // The prefix test comes first, so `url` is not empty when back() is called. The closing slash is
  // required because the download appends "ozz/" directly to the base.
  if (!startsWithNoCase(url, kScheme) || url.back() != '/') return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '\\' || c == '?' || c == '#') return false;
  // No user info, not even an empty one.
  const std::size_t authorityEnd = url.find('/', sizeof kScheme - 1);
  // The search for the slash starts behind the scheme, at index 8, so only the host part is tested
  // and an '@' in the path is allowed.
  if (url.substr(0, authorityEnd).find('@') != std::string::npos) return false;
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  if (!u.isValid() || !u.userInfo().isEmpty() || u.hasQuery() || u.hasFragment()) return false;
  // A default address without a host makes every candidate fail here, which leaves the default in
  // use.
  return HostWithin(UrlHost(url), UrlHost(defaultBase));
}

std::string TYosoOddsImport::ExtensionFor(const std::string& base, const std::string& defaultBase) {
  // GetBaseURL passes either the default itself or an address within its domain, so it gets ".DAT"
  // unless the default has no host.
  return HostWithin(UrlHost(base), UrlHost(defaultBase)) ? ".DAT" : ".TXT";
}

// ---- downloaded lines ----

std::string TYosoOddsImport::CheckLine(std::string_view line) {
  // An empty return means the line is acceptable; otherwise the text is the reason shown in the
  // log. Only a minimum length is asked for, and field positions count from 1.
  if (line.size() < kLineLength) return "行の長さが足りません（" + std::to_string(line.size()) + " バイト）";
  if (!datapath::isYmd(jv::field(line, 1, 8))) return "開催日が不正です";
  const std::string_view jo = jv::field(line, 9, 2);
  if (!datapath::isDigits(jo, 2) || GetJomei(jo) == "？？") return "競馬場コードが不正です";
  const std::string_view raceNo = jv::field(line, 11, 2);
  if (!datapath::isDigits(raceNo, 2) || raceNo == "00") return "レース番号が不正です";
  return {};
}

TYosoOddsWriter& TYosoOddsImport::WriterFor(std::string_view jo) {
  // Code "10" still goes to the JRA writer, "11" to the local one.
  return jv::numberOr0(jo) > 10 ? narWriter_ : jraWriter_;
}

// ---- files ----

std::string TYosoOddsImport::PeriodFile(const std::string& key) const {
  // Four digits only, so a key cannot bring path separators into the file name: "2015" becomes
  // 2015.dat in TempPath.
  if (!datapath::isDigits(key, 4)) throw datapath::DataPathError("期間のキーが不正です : " + key);
  return TempPath + "/" + key + ".dat";
}

std::string TYosoOddsImport::ListFile() const { return TempPath + "/URL.txt"; }

// ---- operations ----

void TYosoOddsImport::GetBaseURL() {
  const std::string& defaultBase = config_.YosoOddsBaseURL;
  // Set before anything can fail: a missing, refused or unreadable list leaves the default in
  // place.
  BaseURL = defaultBase;
  try {
    const std::string list = ListFile();
    // An older list must go first, because the existence test below is what tells whether this
    // download delivered one; the result code is not looked at.
    std::filesystem::remove(list);
    if (!config_.YosoOddsListURL.empty()) DownloadToFile("", config_.YosoOddsListURL, list);
    if (std::filesystem::exists(list)) {
      const std::vector<std::string> lines = twrt::splitFileLines(readWholeFile(list));
      const std::string first = lines.empty() ? std::string() : trimmed(lines.front());
      if (!first.empty()) {
        if (IsAcceptedBaseURL(first, defaultBase))
          BaseURL = first;
        else
          tagLog("取得先一覧のアドレスは使いません : " + cp932::toUtf8(first.substr(0, 200)));
      }
      std::filesystem::remove(list);
    }
  } catch (const std::exception& e) {
    errorEntry(rc::Exception, "FormYosoOdds - GetBaseURL", twrt::errorText(e));
  }
  // Stands after the catch so that the extension matches BaseURL even when fetching the list
  // failed.
  Extension = ExtensionFor(BaseURL, defaultBase);
  view_.ClearLog();
}

int TYosoOddsImport::Start(const std::string& key) {
  tagLog("インポート処理開始");
  CancelFlag = 0;
  if (BaseURL.empty()) {
    dialogs().message(MsgType::Warning, "専門紙確率データの取得先が設定されていません", MsgButtons::Ok);
    return rc::Invalid;
  }
  // The import takes the mere presence of the period file as new data. A file left from an earlier
  // run would be imported again after a 404.
  DeleteFolderFiles(TempPath);
  view_.SetProgress(0);
  view_.SetBusy(true);
  int r = DownloadTanshoYosoOdds(key);
  // Only rc::Invalid ends the run here; the download step has already turned its other failures
  // into that code.
  if (r == rc::Invalid) {
    Log("*** 処理を中止しました ***");
    Log("");
  } else {
    r = ImportTanshoYosoOdds(key);
  }
  view_.SetBusy(false);
  return r;
}

int TYosoOddsImport::DownloadTanshoYosoOdds(const std::string& key) {
  try {
    Log("*** 現在ダウンロード中です。暫くお待ち下さい ***");
    const std::string url = BaseURL + "ozz/" + key + Extension;
    // A malformed key throws here, before any request is sent, and ends as rc::Invalid.
    const std::string file = PeriodFile(key);
    const std::string name = "専門紙確率データ(" + (key == "0000" ? std::string("最新") : key) + ")";
    const int r = DownloadToFile(name, url, file);
    view_.Pump();
    // A failed download stops here; 401, 404 and a stop request go on to the import, which then
    // finds no file or stops at once.
    if (r == rc::DownloadError || r == rc::Invalid) return rc::Invalid;
    Log("*** ダウンロード終了 ***");
    Log("");
    return rc::Ok;
  } catch (const std::exception& e) {
    errorEntry(rc::Exception, "専門紙確率データインポートで例外発生 - （DownloadTanshoYosoOdds）", twrt::errorText(e));
    return rc::Invalid;
  }
}

// A 404 or an empty 200 answer writes no file and still returns rc::Ok, so callers must check for
// the file. An empty `displayName` marks the address list, whose success is not logged.
int TYosoOddsImport::DownloadToFile(const std::string& displayName, const std::string& url, const std::string& file) {
  auto done = [this] {
    view_.SetStatus(1, "");
    view_.SetBusy(false);
  };
  try {
    HttpRequest request;  // no user name or password
    request.url = url;
    request.connectTimeoutSecs = kConnectTimeoutSecs;
    request.timeoutSecs = kTransferTimeoutSecs;
    view_.SetBusy(true);
    view_.SetStatus(1, "サーバアクセス中...");
    view_.Pump();
    const HttpResponse response = GetWithEvents(request);
    if (response.status == 401) {
      done();
      return 401;
    }
    if (response.status == 200 && !response.body.empty()) {
      paths::makeFolders(TempPath);
      writeFileAtomically(file, response.body, 0644, false);
      if (!displayName.empty()) Log("　" + displayName + " ダウンロード完了");
    } else if (response.status != 200 && response.status != 404) {
      const std::string why =
          response.answered() ? "HTTPステータス " + std::to_string(response.status) : response.error;
      const std::string text = (displayName.empty() ? std::string("取得先一覧") : displayName) +
                               " のダウンロードに失敗しました（" + why + "）";
      Log("　" + text);
      tagLog(text);
      done();
      return rc::DownloadError;
    }
    done();
    // Tested only after the transfer has ended, so a cancelled download may already have written
    // its file.
    if (CancelFlag == 1) {
      Log("*** ダウンロードがキャンセルされました ***");
      return rc::Cancelled;
    }
    return rc::Ok;
  } catch (const std::exception& e) {
    done();
    errorEntry(rc::Exception, "FormYosoOdds - データダウンロード", twrt::errorText(e), "");
    return rc::Invalid;
  }
}

// Runs the blocking request on a worker thread while a local event loop keeps the calling thread
// handling events. Without an application object the request runs directly on the caller.
HttpResponse TYosoOddsImport::GetWithEvents(const HttpRequest& request) {
  HttpClient& client = httpClient();
  if (!QCoreApplication::instance()) return client.get(request);
  HttpResponse response;
  QEventLoop loop;
  // The worker uses this function's locals by reference, and an exception leaving a thread would
  // terminate the program. Both handlers therefore turn it into a response with an error text.
  std::thread worker([&] {
    try {
      response = client.get(request);
    } catch (const std::exception& e) {
      response = {};
      response.error = twrt::errorText(e);
    } catch (...) {
      response = {};
      response.error = "不明な例外が発生しました";
    }
    // Queued, so the quit is handled inside exec() even when the request finishes before the loop
    // starts; a direct quit() at that point would have no effect.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // `response` and `loop` must outlive the worker, and joining also makes its write to `response`
  // visible here.
  worker.join();
  return response;
}

int TYosoOddsImport::ImportTanshoYosoOdds(const std::string& key) {
  try {
    const std::string file = PeriodFile(key);
    if (!std::filesystem::exists(file)) {
      Log("新しいデータはありません");
      return rc::Ok;
    }
    Lines = twrt::splitFileLines(readWholeFile(file));
    // A file that exists but holds no lines is a failure, unlike a missing file, which means there
    // is nothing new.
    if (Lines.empty()) return rc::Invalid;
    Log("*** DBへの登録開始 ***");
    view_.SetStatus(1, "DB登録中...");
    view_.Pump();
    PostCount = 0;
    const int r = ImportYosoOddsFile();
    // Done whatever the import returned, before the result is examined.
    ReconnectDatabase();
    if (r == rc::Cancelled) {
      Log("*** キャンセルされました ***");
      return rc::Cancelled;
    }
    if (r != rc::Ok) {
      Log("*** DBへの登録エラー ***");
      return rc::Invalid;
    }
    Log("*** DBへの登録終了 ***");
    return rc::Ok;
  } catch (const std::exception& e) {
    errorEntry(rc::Exception, "専門紙確率データインポート - データ登録", twrt::errorText(e));
    return rc::Invalid;
  }
}

int TYosoOddsImport::ImportYosoOddsFile() {
  try {
    // Both writers are opened up front because lines of either kind may follow each other in one
    // file.
    jraWriter_.OpenTables("O1");
    narWriter_.OpenTables("O1");
    const int64_t count = static_cast<int64_t>(Lines.size());
    for (std::size_t i = 0; i < Lines.size(); ++i) {
      // `line` and `jo` point into Lines, so Lines must stay unchanged until the loop ends, also
      // during Pump.
      const std::string& line = Lines[i];
      const std::string refused = CheckLine(line);
      const std::string_view jo = jv::field(line, 9, 2);
      if (refused.empty()) {
        Log("  " + std::string(jv::field(line, 1, 4)) + "年" + std::string(jv::field(line, 5, 2)) + "月" +
            std::string(jv::field(line, 7, 2)) + "日 " + GetJomei(jo) + std::string(jv::field(line, 11, 2)) +
            "R の専門紙確率データ読込");
      } else {
        const std::string text = std::to_string(i + 1) + "行目は登録しません（" + refused + "） : " +
                                 jv::head(line, 12);
        Log("  " + text);
        tagLog(text);
      }
      view_.Pump();
      // A stop leaves the day files the writers hold unwritten.
      if (CancelFlag == 1) return rc::Cancelled;
      // A refused line or a failed write does not stop the run; it is just not counted.
      if (refused.empty() && WriterFor(jo).ReflectYosoOddsRecord(line, kKind) == rc::Ok) {
        ++PostCount;
        // Measured against all lines, refused ones included: 250 stored of 1000 show 25, and the
        // bar stays below 100 if any line was not stored.
        view_.SetProgress(static_cast<int>(PostCount * int64_t{100} / count));
      }
      view_.SetPostCount(std::to_string(PostCount));
      view_.Pump();
    }
    // Both closes run before either result is tested, so a failure of the first does not keep the
    // second from writing its lines.
    const int jra = jraWriter_.CloseTables("O1", 1);
    const int nar = narWriter_.CloseTables("O1", 1);
    // A day file that could not be written is no success (the writer logged why).
    return jra == rc::Ok && nar == rc::Ok ? rc::Ok : rc::Invalid;
  } catch (const std::exception& e) {
    errorEntry(rc::Exception, "FormYosoOdds - 専門紙確率データ登録", twrt::errorText(e), "ImportYosoOddsFile");
    return rc::Exception;
  }
}

void TYosoOddsImport::ReconnectDatabase() {
  try {
    view_.Pump();
    dm_.CloseRaceConnections();
    view_.Pump();
    dm_.OpenRaceConnections();
    view_.Pump();
  } catch (const std::exception& e) {
    // A failed reconnection is only logged; the import keeps its own result.
    errorEntry(rc::Invalid, "FormYosoOdds - ReconnectDatabase", twrt::errorText(e));
  }
}
