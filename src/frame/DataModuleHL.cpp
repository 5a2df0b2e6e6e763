/*
 * Ties the program's table objects to five connections over three database files, and opens,
 * checks and closes those connections. Constructing the module only sets up tables and lookup
 * fields; ConnectDatabases then opens every connection whose file it accepts, and the open and
 * close methods work on these same connections later. Two of the files are each shared by a
 * stored-data and a real-time connection, which ConnectDatabases opens, refuses and closes as a
 * pair. CompactDB takes only a path and touches no connection of the module, so its caller must
 * have closed those on that file.
 */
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
// Built on the first call and shared from then on. The names cover all three files together, and
// CompactDB passes the whole list whichever file it is given.
const std::vector<std::string>& all() {
  static const std::vector<std::string> names{RaceShosai, Haraimodoshi, UmagotoRace, Keibajo, KeibajoCombo,
                                              Shubetsu,   Joken,        Juryo,       Kigo,    Grade,
                                              UmaKigo,    Keiro,        Baba,        Weather, Track};
  return names;
}
}  // namespace twrt::tables

namespace tb = twrt::tables;

// The connections are declared before the tables in the class, so each exists before a table is
// bound to it; keep that order. Some database tables have several objects: RaceShosai is reached
// through tblRA, tblSokuhoRA and tblRefRace, and tblTyakusa is a second reader of Track beside
// tblTrack.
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
  namespace c = twrt::cols;
  // Among these columns are the four codes that the lookup fields below use as their keys.
  tblRefRace.setFields({c::DataKubun, c::DataSakuseiNengappi, c::KaisaiNengappi, c::KeibajoCode, c::RaceBango,
                        c::GradeCode, c::ShubetsuCode, c::KigoCode, c::JuryoCode, c::JokenCodeSaijakunen, c::Kyori,
                        c::TrackCode, c::CourseKubun, c::HassoJikoku, c::TorokuTosu, c::ShussoTosu, c::TenkoCode,
                        c::ShibaBabaCode, c::DirtBabaCode});
  tblRefRace.addLookupField("RefJomei", c::KeibajoCode, tblKeibajo, c::KeibajoCode, c::JoRyakumei3);
  tblRefRace.addLookupField("RefShubetsu", c::ShubetsuCode, tblShubetsu, c::ShubetsuCode, c::Ryakumei6);
  // Here the two key columns differ in name: the race's JokenCodeSaijakunen is matched with
  // JokenCode of the code table.
  tblRefRace.addLookupField("RefJoken", c::JokenCodeSaijakunen, tblJoken, c::JokenCode, c::Meisho);
  tblRefRace.addLookupField("RefJuryo", c::JuryoCode, tblJuryo, c::JuryoCode, c::Meisho);
  tblRefDenma.setFields({c::DataKubun, c::DataSakuseiNengappi, c::KaisaiNengappi, c::KeibajoCode, c::RaceBango,
                         c::Wakuban, c::Umaban, c::KettoTorokuBango, c::Bamei, c::KishuCode, c::IjoKubunCode,
                         c::KakuteiChakujun});
  DataModuleCreate();
}

// The body runs before any member is destroyed, so the connections close while the table objects
// still exist.
TdmdHL::~TdmdHL() { CloseAllConnections(); }

// The order matters to OpenAllConnections: when several connections fail, the earliest in this
// list supplies the exception.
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
    // ConnectDatabases empties the path of a connection whose file is missing, so a later
    // reopening passes over it instead of failing.
    if (c->path().empty()) continue;
    try {
      c->open();
    } catch (...) {
      // Later failures are dropped. If the first and third of five fail, the other three are open
      // and the first one's error is thrown.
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

namespace {

// A file of another schema version is refused: the program reads and writes only the one it knows.
void requireSchemaVersion(twrt::db::Connection& con, const std::string& path) {
  const int version = con.userVersion();
  // Any difference is refused, a newer version as well as an older one. The exception reaches the
  // handler in ConnectDatabases, which closes the connection again.
  if (version != twrt::schema::kVersion)
    throw twrt::db::DbError("データベースファイルの版が違います : " + path + "（版 " + std::to_string(version) +
                            "、必要な版 " + std::to_string(twrt::schema::kVersion) + "）");
}

}  // namespace

void ConnectDatabases(TdmdHL& dm, const std::string& dbPath, const std::string& raceFile, const std::string& codeFile,
                      const std::string& raceseFile) {
  if (ErrorLog) ErrorLog->AddTagLog("メインフォーム", "DB設定");
  struct File {
    const std::string& name;
    const char* label;
    std::vector<twrt::db::Connection*> cons;
  };
  // Each file is listed with all connections that use it, so that one failure can close the whole
  // group.
  const File files[] = {{raceFile, "Race", {&dm.conRace, &dm.conSokuhoRace}},
                        {codeFile, "Code", {&dm.conCode}},
                        {raceseFile, "Racese", {&dm.conRacese, &dm.conSokuhoRacese}}};
  for (const auto& f : files) {
    const std::string path = twrt::paths::join(dbPath, f.name);
    try {
      if (!twrt::paths::exists(path)) {
        for (auto* c : f.cons) {
          // Close and forget the old path, so that a repeated call with a missing file leaves no
          // connection on the earlier database.
          c->close();
          c->setPath({});
        }
        twrt::dialogs().message(twrt::MsgType::Error,
                                std::string("指定されたデータベースファイルが存在しません ： ") + f.label);
        // Go on with the next file: without race.db, for example, the codes are still connected.
        continue;
      }
      for (auto* c : f.cons) {
        c->open(path);
        requireSchemaVersion(*c, path);
      }
    } catch (const std::exception& e) {
      // Closes the whole group, also a connection that had already opened: if conRace succeeds and
      // conSokuhoRace fails, neither stays open.
      for (auto* c : f.cons) c->close();
      if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, "メインフォーム - データベース設定", twrt::errorText(e), "");
    }
  }
}

int CompactDB(const std::string& path) {
  try {
    twrt::db::compact(path, twrt::tables::all());
    // Callers get only success or failure; the reason of a failure is neither logged nor passed on
    // here.
    return rc::Ok;
  } catch (...) {
    return rc::Invalid;
  }
}
