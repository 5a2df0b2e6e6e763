#pragma once
// The schema of the three database files (db/*.sql): table and column names as the files spell them
// (full-width spaces included) and the schema version they carry. Every reader and writer names its
// tables and columns through these.
#include <array>
#include <string>
#include <vector>

namespace twrt::schema {

// PRAGMA user_version of race.db, racese.db and code.db; a file of another version is refused.
inline constexpr int kVersion = 1;

}  // namespace twrt::schema

// Table names of the three database files.
namespace twrt::tables {
inline constexpr const char* RaceShosai = "レース詳細";       // race.db
inline constexpr const char* Haraimodoshi = "払戻";           // race.db
inline constexpr const char* UmagotoRace = "馬毎レース情報";  // racese.db
inline constexpr const char* Keibajo = "競馬場コード";        // code.db from here on
inline constexpr const char* KeibajoCombo = "コンボ用競馬場コード";
inline constexpr const char* Shubetsu = "競走種別コード";
inline constexpr const char* Joken = "競走条件コード";
inline constexpr const char* Juryo = "重量種別コード";
inline constexpr const char* Kigo = "競走記号コード";
inline constexpr const char* Grade = "グレードコード";
inline constexpr const char* UmaKigo = "馬記号コード";
inline constexpr const char* Keiro = "毛色コード";
inline constexpr const char* Baba = "馬場状態コード";
inline constexpr const char* Weather = "天候コード";
inline constexpr const char* Track = "トラックコード";

// The tables of every database file.
const std::vector<std::string>& all();
}  // namespace twrt::tables

// Column names.
namespace twrt::cols {
// The record head of レース詳細, 払戻 and 馬毎レース情報, and the race key.
inline constexpr const char* DataKubun = "データ区分";
inline constexpr const char* DataSakuseiNengappi = "データ作成年月日";
inline constexpr const char* KaisaiNengappi = "開催年月日";
inline constexpr const char* KeibajoCode = "競馬場コード";  // also the code of 競馬場コード, コンボ用競馬場コード
inline constexpr const char* KaisaiKai = "開催回";        // 払戻
inline constexpr const char* KaisaiNichime = "開催日目";  // 払戻
inline constexpr const char* RaceBango = "レース番号";
// レース詳細 (登録頭数 and 出走頭数 also of 払戻).
inline constexpr const char* GradeCode = "グレードコード";
inline constexpr const char* ShubetsuCode = "競走種別コード";  // also the code of 競走種別コード
inline constexpr const char* KigoCode = "競走記号コード";
inline constexpr const char* JuryoCode = "重量種別コード";  // also the code of 重量種別コード
inline constexpr const char* JokenCodeSaijakunen = "競走条件コード最若年条件";
inline constexpr const char* Kyori = "距離";
inline constexpr const char* TrackCode = "トラックコード";
inline constexpr const char* CourseKubun = "コース区分";
inline constexpr const char* HassoJikoku = "発走時刻";
inline constexpr const char* TorokuTosu = "登録頭数";
inline constexpr const char* ShussoTosu = "出走頭数";
inline constexpr const char* TenkoCode = "天候コード";
inline constexpr const char* ShibaBabaCode = "芝馬場状態コード";
inline constexpr const char* DirtBabaCode = "ダート馬場状態コード";
// 馬毎レース情報.
inline constexpr const char* Wakuban = "枠番";
inline constexpr const char* Umaban = "馬番";
inline constexpr const char* KettoTorokuBango = "血統登録番号";
inline constexpr const char* Bamei = "馬名";
inline constexpr const char* KishuCode = "騎手コード";
inline constexpr const char* IjoKubunCode = "異常区分コード";
inline constexpr const char* KakuteiChakujun = "確定着順";
// Code tables.
inline constexpr const char* JoRyakumei3 = "場略名(3文字)";  // 競馬場コード, コンボ用競馬場コード
inline constexpr const char* Ryakumei8 = "略名(8文字)";      // 競走種別コード
inline constexpr const char* Ryakumei6 = "略名(6文字)";      // 競走種別コード
inline constexpr const char* JokenCode = "競走条件コード";   // 競走条件コード
inline constexpr const char* Meisho = "名称";                // 競走条件コード, 重量種別コード

// 払戻: the payout columns of one bet type, "<Bet>払戻<Combo><n>" (the combination) and
// "<Bet>払戻払戻金<n>" (yen per 100 yen), n = 1 .. Slots, and its refund flag "返還フラグ　<Bet>".
struct PayoutColumns {
  const char* Bet;
  const char* Combo;  // 馬番 or 組番
  int Slots;
};
// By bet type 1-8 (単勝 .. 3連単).
inline constexpr std::array<PayoutColumns, 8> kPayouts = {{{"単勝", "馬番", 3},
                                                           {"複勝", "馬番", 5},
                                                           {"枠連", "組番", 3},
                                                           {"馬連", "組番", 3},
                                                           {"ワイド", "組番", 7},
                                                           {"馬単", "組番", 6},
                                                           {"3連複", "組番", 3},
                                                           {"3連単", "組番", 6}}};
inline std::string PayoutCombo(const PayoutColumns& p, int n) {
  return std::string(p.Bet) + "払戻" + p.Combo + std::to_string(n);
}
inline std::string PayoutAmount(const PayoutColumns& p, int n) {
  return std::string(p.Bet) + "払戻払戻金" + std::to_string(n);
}
inline std::string HenkanFlag(const PayoutColumns& p) { return std::string("返還フラグ　") + p.Bet; }
// The refunded horses 1-28, frames 1-8 and same-frame entries 1-8.
inline std::string HenkanUmaban(int n) { return "返還馬番情報" + std::to_string(n); }
inline std::string HenkanWakuban(int n) { return "返還枠番情報" + std::to_string(n); }
inline std::string HenkanDowaku(int n) { return "返還同枠情報" + std::to_string(n); }
}  // namespace twrt::cols
