/*
 * Writes race, horse and payout rows for tests, binding each value to a placeholder by position,
 * so column list and value list must be changed together. Race and payout rows go through conRace,
 * horse rows through conRacese. insertRaceWithCard builds on the single inserts and gives each
 * horse its frame.
 */
#include "support/RaceRows.h"

namespace twrt::test {

using db::Value;

void insertRace(TdmdHL& dm, const RaceRow& r) {
  dm.conRace.execute(
      "INSERT INTO \"レース詳細\" (\"データ区分\", \"データ作成年月日\", \"開催年月日\", \"競馬場コード\", \"レース番号\", "
      "\"重量種別コード\", \"競走条件コード最若年条件\", \"距離\", \"トラックコード\", \"コース区分\", \"発走時刻\", "
      "\"登録頭数\", \"出走頭数\", \"芝馬場状態コード\", \"ダート馬場状態コード\") "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {Value(r.dataKubun), db::dateValue(r.date), db::dateValue(r.date), Value(r.jo), Value(int64_t{r.raceNo}),
       Value(int64_t{r.juryoCode}), Value(int64_t{r.jokenCode}), Value(int64_t{r.kyori}), Value(int64_t{r.trackCode}),
       Value(r.courseKubun), Value(r.hassoJikoku), Value(int64_t{r.torokuTosu}), Value(int64_t{r.shussoTosu}),
       Value(r.turfGoing), Value(r.dirtGoing)});
}

// Identity comes from the horse number alone: number 3 is always 2010100003 and テストホース3, so the
// same number in two races is the same horse. The finishing position is stored as 0.
void insertCardRow(TdmdHL& dm, const CardRow& r) {
  dm.conRacese.execute(
      "INSERT INTO \"馬毎レース情報\" (\"データ区分\", \"データ作成年月日\", \"開催年月日\", \"競馬場コード\", \"レース番号\", "
      "\"枠番\", \"馬番\", \"血統登録番号\", \"馬名\", \"騎手コード\", \"異常区分コード\", \"確定着順\") "
      "VALUES ('7', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
      {db::dateValue(r.date), db::dateValue(r.date), Value(r.jo), Value(int64_t{r.raceNo}), Value(int64_t{r.wakuban}),
       Value(int64_t{r.umaban}), Value(int64_t{2010100000 + r.umaban}),
       Value("テストホース" + std::to_string(r.umaban)), Value(int64_t{r.kishuCode}), Value(int64_t{r.ijoKubun})});
}

void insertPayoutRow(TdmdHL& dm, const RaceRow& r) {
  dm.conRace.execute(
      "INSERT INTO \"払戻\" (\"データ区分\", \"データ作成年月日\", \"開催年月日\", \"競馬場コード\", \"レース番号\", "
      "\"登録頭数\", \"出走頭数\") VALUES (?, ?, ?, ?, ?, ?, ?)",
      {Value(r.dataKubun), db::dateValue(r.date), db::dateValue(r.date), Value(r.jo), Value(int64_t{r.raceNo}),
       Value(int64_t{r.torokuTosu}), Value(int64_t{r.shussoTosu})});
}

int standardWakuban(int n, int h) {
  if (n <= 8) return h;
  // Frames 1..8 hold base horses each, the last (n % 8) frames one more.
  const int base = n / 8, extra = n % 8;
  int first = 1;
  for (int f = 1; f <= 8; ++f) {
    // For 10 horses base is 1 and extra 2: frames 1 to 6 hold one horse each, frame 7 holds 7 and
    // 8, frame 8 holds 9 and 10.
    const int size = base + (f > 8 - extra ? 1 : 0);
    if (h < first + size) return f;
    first += size;
  }
  // Reached only when h is greater than n.
  return 8;
}

void insertRaceWithCard(TdmdHL& dm, const RaceRow& r, int n) {
  insertRace(dm, r);
  for (int h = 1; h <= n; ++h) {
    CardRow c;
    c.date = r.date;
    c.jo = r.jo;
    c.raceNo = r.raceNo;
    c.umaban = h;
    c.wakuban = standardWakuban(n, h);
    c.kishuCode = 1000 + h;
    insertCardRow(dm, c);
  }
}

}  // namespace twrt::test
