#include "frame/DataModuleHL.h"

#include <exception>

#include "frame/ClassErrorLog.h"
#include "platform/AppPaths.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"

using twrt::db::Access;
using twrt::db::kPrimaryKey;

TdmdHL* dmdHL = nullptr;

namespace twrt::tables {
const std::vector<std::string>& all() {
  static const std::vector<std::string> names{RaceShosai, Haraimodoshi, UmagotoRace, Keibajo, KeibajoCombo,
                                              Shubetsu,   Joken,        Juryo,       Kigo,    Grade,
                                              UmaKigo,    Keiro,        Baba,        Weather, Track};
  return names;
}
}  // namespace twrt::tables

namespace tb = twrt::tables;

TdmdHL::TdmdHL()
    : tblRA(conRace, tb::RaceShosai, Access::ReadWrite, kPrimaryKey),
      tblSE(conRacese, tb::UmagotoRace, Access::ReadWrite),
      tblHR(conRace, tb::Haraimodoshi, Access::ReadWrite, kPrimaryKey),
      tblSokuhoRA(conSokuhoRace, tb::RaceShosai, Access::ReadWrite, kPrimaryKey),
      tblSokuhoSE(conSokuhoRacese, tb::UmagotoRace, Access::ReadWrite),
      tblSokuhoHR(conSokuhoRace, tb::Haraimodoshi, Access::ReadWrite, kPrimaryKey),
      tblRefRace(conRace, tb::RaceShosai, Access::ReadOnly, kPrimaryKey),
      tblRefHaraimodoshi(conRace, tb::Haraimodoshi, Access::ReadOnly, kPrimaryKey),
      tblRefDenma(conRacese, tb::UmagotoRace, Access::ReadOnly, kPrimaryKey),
      tblRefDenmaSim(conRacese, tb::UmagotoRace, Access::ReadOnly, kPrimaryKey),
      tblKeibajo(conCode, tb::Keibajo, Access::ReadOnly, kPrimaryKey),
      tblShubetsu(conCode, tb::Shubetsu, Access::ReadOnly, kPrimaryKey),
      tblJoken(conCode, tb::Joken, Access::ReadOnly, kPrimaryKey),
      tblJuryo(conCode, tb::Juryo, Access::ReadOnly),
      tblKigo(conCode, tb::Kigo, Access::ReadOnly),
      tblGrade(conCode, tb::Grade, Access::ReadOnly),
      tblUmaKigo(conCode, tb::UmaKigo, Access::ReadOnly),
      tblKeiro(conCode, tb::Keiro, Access::ReadOnly),
      tblBaba(conCode, tb::Baba, Access::ReadOnly),
      tblWeather(conCode, tb::Weather, Access::ReadOnly),
      tblTrack(conCode, tb::Track, Access::ReadOnly, kPrimaryKey),
      tblTyakusa(conCode, tb::Track, Access::ReadOnly, kPrimaryKey),
      tblKeibajoCombo(conCode, tb::KeibajoCombo, Access::ReadOnly, kPrimaryKey) {
  tblRefRace.setFields({"データ区分", "データ作成年月日", "開催年月日", "競馬場コード", "レース番号", "グレードコード",
                        "競走種別コード", "競走記号コード", "重量種別コード", "競走条件コード最若年条件", "距離",
                        "トラックコード", "コース区分", "発走時刻", "登録頭数", "出走頭数", "天候コード",
                        "芝馬場状態コード", "ダート馬場状態コード"});
  tblRefRace.addLookupField("RefJomei", "競馬場コード", tblKeibajo, "競馬場コード", "場略名(3文字)");
  tblRefRace.addLookupField("RefShubetsu", "競走種別コード", tblShubetsu, "競走種別コード", "略名(6文字)");
  tblRefRace.addLookupField("RefJoken", "競走条件コード最若年条件", tblJoken, "競走条件コード", "名称");
  tblRefRace.addLookupField("RefJuryo", "重量種別コード", tblJuryo, "重量種別コード", "名称");
  tblRefDenma.setFields({"データ区分", "データ作成年月日", "開催年月日", "競馬場コード", "レース番号", "枠番", "馬番",
                         "血統登録番号", "馬名", "騎手コード", "異常区分コード", "確定着順"});
  DataModuleCreate();
}

TdmdHL::~TdmdHL() { CloseAllConnections(); }

std::vector<twrt::db::Connection*> TdmdHL::all() {
  return {&conRace, &conRacese, &conCode, &conSokuhoRace, &conSokuhoRacese};
}

void TdmdHL::DataModuleCreate() { CloseAllConnections(); }

void TdmdHL::CloseRaceConnections() {
  conRace.close();
  conRacese.close();
}

namespace {

// Opens each connection that has a file; tries them all and throws the first failure afterwards.
void openEach(const std::vector<twrt::db::Connection*>& cons) {
  std::exception_ptr first;
  for (auto* c : cons) {
    if (c->path().empty()) continue;
    try {
      c->open();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace

void TdmdHL::OpenRaceConnections() { openEach({&conRace, &conRacese}); }

void TdmdHL::CloseAllConnections() {
  for (auto* c : all()) c->close();
}

void TdmdHL::OpenAllConnections() { openEach(all()); }

void ConnectDatabases(TdmdHL& dm, const std::string& dbPath, const std::string& raceFile,
                      const std::string& codeFile, const std::string& raceseFile) {
  if (ErrorLog) ErrorLog->AddTagLog("メインフォーム", "DB設定");
  struct File {
    const std::string& name;
    const char* label;
    std::vector<twrt::db::Connection*> cons;
  };
  const File files[] = {{raceFile, "Race", {&dm.conRace, &dm.conSokuhoRace}},
                        {codeFile, "Code", {&dm.conCode}},
                        {raceseFile, "Racese", {&dm.conRacese, &dm.conSokuhoRacese}}};
  for (const auto& f : files) {
    const std::string path = twrt::paths::join(dbPath, f.name);
    try {
      if (!twrt::paths::exists(path)) {
        for (auto* c : f.cons) {
          c->close();
          c->setPath({});
        }
        twrt::dialogs().message(twrt::MsgType::Error,
                                std::string("指定されたデータベースファイルが存在しません ： ") + f.label);
        continue;
      }
      for (auto* c : f.cons) c->open(path);
    } catch (const std::exception& e) {
      for (auto* c : f.cons) c->close();
      if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, "メインフォーム - データベース設定", e.what(), "");
    }
  }
}

int CompactDB(const std::string& path) {
  try {
    twrt::db::compact(path, twrt::tables::all());
    return rc::Ok;
  } catch (...) {
    return rc::Invalid;
  }
}
