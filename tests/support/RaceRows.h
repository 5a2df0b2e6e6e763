#pragma once
#include <string>

#include "frame/DataModuleHL.h"
#include "platform/DateTime.h"

// Rows of the race tables written straight into a test database through the data module's
// connections, for readers that need stored races.
namespace twrt::test {

struct RaceRow {
  Date date{2015, 5, 31};
  std::string jo = "05";
  int raceNo = 11;
  std::string dataKubun = "7";
  int torokuTosu = 18;
  int shussoTosu = 18;
  std::string hassoJikoku = "1540";
  int trackCode = 11;  // 芝・左
  int kyori = 2400;
  std::string courseKubun = "A ";
  std::string turfGoing = "1";
  std::string dirtGoing = "0";
  int jokenCode = 999;  // オープン
  int juryoCode = 3;
};

struct CardRow {
  Date date{2015, 5, 31};
  std::string jo = "05";
  int raceNo = 11;
  int wakuban = 1;
  int umaban = 1;
  int kishuCode = 0;
  int ijoKubun = 0;
};

// Inserts one row into レース詳細 (conRace) / 馬毎レース情報 (conRacese).
void insertRace(TdmdHL& dm, const RaceRow& r);
void insertCardRow(TdmdHL& dm, const CardRow& r);
// Inserts a 払戻 row (conRace) for the race of `r`, without payouts.
void insertPayoutRow(TdmdHL& dm, const RaceRow& r);

// The frame of horse h among n horses as the frames are filled in a full field: one horse per
// frame up to 8, then the last frames take the extra horses.
int standardWakuban(int n, int h);

// A race row and a card of horses 1..n (frames by standardWakuban, jockey 1000 + h, all running).
void insertRaceWithCard(TdmdHL& dm, const RaceRow& r, int n);

}  // namespace twrt::test
