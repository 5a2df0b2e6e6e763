#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

class TdmdHL;
class TErrorLog;
namespace twrt::db {
class Query;
}

// The voting history: reading the day files TohyoLog/<yyyy>/<mm>/skjra|sknar<yyyymmdd>.txt and settling their
// lines against the payout table 払戻.
//
// A history line is a comma text of CP932 bytes: 0 marker, 1 vote date, 2 受付番号, 3 vote time, 4 "00", 5 race
// date yyyymmdd, 6 racecourse code, 7 race number, 8 bet type 1-8, 9 style code, 10 the three legs (54 flags),
// 11 マルチ flag, 12 units of 100 yen, 13 account text, 14 account number. Settlement pads the line to 24 fields
// and fills 15 ticket count, 16 purchase yen, 17 "1" settled, 18 hits, 19 payout yen, 20 refunded tickets,
// 21 refund yen (22, 23 stay "0"). A settled line is never settled again; a line whose race has no payout row
// gets its ticket count and purchase and is settled at a later read.
class TTohyoRireki {
 public:
  // Fields of a history line.
  enum Field : int {
    fKaisaiDate = 5,
    fKeibajo = 6,
    fRaceNo = 7,
    fKakeshiki = 8,
    fHoshiki = 9,
    fKaime = 10,
    fMulti = 11,
    fKosu = 12,
    fTensu = 15,
    fKonyu = 16,
    fSettled = 17,
    fTekichu = 18,
    fHaraimodoshi = 19,
    fHenkanSu = 20,
    fHenkan = 21,
    kRowFields = 15,  // fields of a line as the vote logs write it
    kFieldCount = 24,
  };
  // Day-file kinds of LoadTohyoRireki and LoadTsukiData.
  static constexpr int kJra = 0, kNar = 1;

  // `dm`: the data module whose conRace holds 払戻; `appPath`: the program folder.
  TTohyoRireki(TdmdHL& dm, TErrorLog& log, std::string appPath);
  ~TTohyoRireki();
  TTohyoRireki(const TTohyoRireki&) = delete;
  TTohyoRireki& operator=(const TTohyoRireki&) = delete;

  // Forgets the payout row last read (race date 0, empty code, race 0) and the statement that read it, so the
  // next line reads the table afresh. Called at the start of every search.
  void ResetHaitoCache();

  // Reads the day file of `yyyymmdd` (kind 0 skjra, 1 sknar; any other kind reads nothing), settles its lines,
  // rewrites the file when a line changed (through a temporary file and a rename) and appends the lines to
  // Lines with field 0 replaced by the 12-character race key (run date, racecourse code and race number "%.2d",
  // as ReadTohyoRowRace reads fields 5 to 7; a line whose race cannot be read is not collected). A missing or
  // empty file adds nothing. A file that cannot be read or written is an error entry, stays as it was and adds nothing.
  // The torn tail of the file (rows cut short by a failed write, with the empty lines among and after them and
  // NUL bytes at the end) is moved to the file's ".damaged" companion in one step with one error entry
  // (UnitTohyoTaihi), but for the start of a row that a vote log still holds for the file, which is dropped; a line of more than 24 fields (rows run together) stays in the file as it is,
  // unsettled and not collected, with one error entry naming the file and line.
  // rc::Ok, or rc::Exception after an error entry.
  int LoadTohyoRireki(const std::string& yyyymmdd, int kind);
  // Every day file of the month folder of that kind whose name is the prefix, a valid date from..to (text
  // comparison, both included) and ".txt", in name order. A missing month folder reads nothing.
  int LoadTsukiData(int year, int month, int kind, const std::string& from, const std::string& to);

  // The settled line, or the line as it was when it cannot be settled (a race that ReadTohyoRowRace or ticket
  // fields that ReadTohyoRowKaime cannot read: an error entry with the reason) or has no legs. Fields 15 and 16
  // are filled when the race has no payout row yet.
  std::string TekichuHantei(const std::string& line);

  // Marks the combinations that a line buys (ExpandTohyoKaime) in the cube; false (after an error entry, the
  // cube empty) when a leg is shorter than 18 flags. 枠連 pairs are kept lower bracket first; KaimeCount()
  // still counts them as the legs give them.
  bool ExpandKaime(int kakeshiki, std::string_view hoshiki, int multi, std::string_view leg1, std::string_view leg2,
                   std::string_view leg3);
  // Whether the cube holds a combination: first number 1-18, second and third 0-18 (0 = not used). Numbers
  // outside the cube are never held.
  bool Kaime(int a, int b = 0, int c = 0) const;
  // Combinations the last expansion marked.
  int KaimeCount() const { return kaimeCount_; }

  // Name of a style of a bet type ("ﾌｫｰﾒｰｼｮﾝ", "BOX", "流し", ...); empty for a style without a name.
  static std::string HoshikiName(int kakeshiki, std::string_view hoshiki);

  // The collected lines (CP932 bytes), each with the race key in field 0.
  std::vector<std::string> Lines;

 private:
  static constexpr int kCube = 19;
  struct HaitoKey {
    twrt::Date date{0, 0, 0};
    std::string keibajo;
    int64_t raceNo = 0;
    bool operator==(const HaitoKey&) const = default;
  };

  void clearCube();
  std::size_t cell(int a, int b, int c) const;
  // Positions the payout statement on the race's row; false when there is none.
  bool findHaito(const HaitoKey& key);
  std::string settle(std::vector<std::string>& f);

  TdmdHL& dm_;
  TErrorLog& log_;
  std::string appPath_;
  std::array<uint8_t, kCube * kCube * kCube> cube_{};
  int kaimeCount_ = 0;
  std::unique_ptr<twrt::db::Query> haito_;
  HaitoKey haitoKey_;
  bool haitoFound_ = false;
};
