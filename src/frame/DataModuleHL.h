#pragma once
#include <string>
#include <vector>

#include "frame/Schema.h"
#include "platform/Db.h"

// The data module: the five database connections and the table components through which every part
// of the program reads and writes the race database. Connections stay closed until start-up connects
// them (ConnectDatabases); table components are opened and closed by their users.
class TdmdHL {
 public:
  TdmdHL();
  ~TdmdHL();
  TdmdHL(const TdmdHL&) = delete;
  TdmdHL& operator=(const TdmdHL&) = delete;

  // Closes all five connections.
  void DataModuleCreate();
  // Closes / opens again conRace and conRacese (the other three are left as they are).
  void CloseRaceConnections();
  void OpenRaceConnections();
  // Closes / opens again all five connections. Opening skips a connection that was never given a
  // file; every connection is tried, and the first failure is thrown after the others were opened.
  void CloseAllConnections();
  void OpenAllConnections();

  twrt::db::Connection conRace{"conRace"};                  // race.db: stored-data imports
  twrt::db::Connection conRacese{"conRacese"};              // racese.db
  twrt::db::Connection conCode{"conCode"};                  // code.db, read only
  twrt::db::Connection conSokuhoRace{"conSokuhoRace"};      // race.db: real-time writers
  twrt::db::Connection conSokuhoRacese{"conSokuhoRacese"};  // racese.db: real-time writers

  twrt::db::Table tblRA;
  twrt::db::Table tblSE;
  twrt::db::Table tblHR;
  twrt::db::Table tblSokuhoRA;
  twrt::db::Table tblSokuhoSE;
  twrt::db::Table tblSokuhoHR;
  twrt::db::Table tblRefRace;
  twrt::db::Table tblRefHaraimodoshi;
  twrt::db::Table tblRefDenma;
  twrt::db::Table tblRefDenmaSim;
  twrt::db::Table tblKeibajo;
  twrt::db::Table tblShubetsu;
  twrt::db::Table tblJoken;
  twrt::db::Table tblJuryo;
  twrt::db::Table tblKigo;
  twrt::db::Table tblGrade;
  twrt::db::Table tblUmaKigo;
  twrt::db::Table tblKeiro;
  twrt::db::Table tblBaba;
  twrt::db::Table tblWeather;
  twrt::db::Table tblTrack;
  twrt::db::Table tblTyakusa;
  twrt::db::Table tblKeibajoCombo;

 private:
  std::vector<twrt::db::Connection*> all();
};

extern TdmdHL* dmdHL;

// Points the connections of `dm` at the database files in the folder `dbPath` and opens them:
// conRace and conSokuhoRace on the first file, conCode on the second, conRacese and conSokuhoRacese on
// the third. A missing file shows its error box and leaves its connections closed; a file that cannot
// be opened, or whose schema version (PRAGMA user_version) is not twrt::schema::kVersion, becomes an
// error entry naming the file, and its connections stay closed. Either way the other files are still
// connected.
void ConnectDatabases(TdmdHL& dm, const std::string& dbPath, const std::string& raceFile = "race.db",
                      const std::string& codeFile = "code.db", const std::string& raceseFile = "racese.db");

// Compacts one database file (every connection to it closed first). rc::Ok, or rc::Invalid when anything
// failed; the file then keeps every row.
int CompactDB(const std::string& path);
