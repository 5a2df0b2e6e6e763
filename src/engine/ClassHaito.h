#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/UnitGeneral.h"
#include "platform/Db.h"
#include "platform/DateTime.h"
#include "platform/Yen.h"

class TdmdHL;

// What the tickets of one race paid: the race's row of the payout table 払戻 on the connection of the data
// module's table tblRefHaraimodoshi. FindRace reads the paid slots of the row into the object, so later
// look-ups do not depend on where the shared table stands.
class THaito {
 public:
  // Clears the key and opens tblRefHaraimodoshi of the data module (by default the program's one). A table
  // that cannot be opened now is opened again by FindRace.
  explicit THaito(TdmdHL* dm = nullptr);
  ~THaito();
  THaito(const THaito&) = delete;
  THaito& operator=(const THaito&) = delete;

  // Locates the race's payout row: rc::Ok, rc::NotFound when there is none, rc::Exception when the
  // table cannot be read (the first such failure of this object is an error entry). The key is stored in any case; the starters
  // only when the row exists.
  int FindRace(const std::string& keibajoCode, uint8_t raceBango, const twrt::Date& kaisaiDate);
  // Payout per 100-yen ticket of a ticket in canonical leg order (frames for 枠連); 0 when the
  // ticket did not pay, when no race was found and when a payout cannot be read (the first such failure
  // of this object is an error entry naming the column and the race).
  twrt::Yen GetHaraimodoshi(Kakeshiki kakeshiki, uint8_t uma1, uint8_t uma2, uint8_t uma3);
  // Payout lines of the located race for mails: one bet type, or all eight under a "[払戻金]"
  // heading. Each line starts with CR LF. Empty when no race was found or a payout cannot be read (the
  // failure then goes to the automatic-mode screen log while that window is open).
  void GetHaraimodoshiText(KakeshikiSelection kakeshiki, std::string& out);
  // Starters of the last race found ("出走頭数").
  uint8_t GetShussoTosu() const { return shussoTosu_; }

  // From now on FindRace reads the payout rows of all the races of a day at once, when it is first asked for a
  // race of that day, decoding the bet types of `kinds` (bit k - 1 for bet type code k); they stay until a race
  // of another day is asked for. A bet type outside `kinds` is read for its race when it is looked up. For
  // payouts that do not change while the object lives (past days).
  void ReadByDay(uint8_t kinds);

  bool found() const { return found_ == 1; }
  const std::string& keibajoCode() const { return keibajoCode_; }
  uint8_t raceBango() const { return raceBango_; }
  const twrt::Date& kaisaiDate() const { return kaisaiDate_; }

 private:
  // The paid slots of one bet type, decoded from the row once: the slots in order up to the first unpaid
  // one, and why the decoding stopped there when a column could not be read.
  struct Paid {
    int uma[3] = {0, 0, 0};
    twrt::Yen haraimodoshi;
  };
  // At most as many as the table has slots of a bet type (7, ワイド).
  struct PaidSlots {
    std::array<Paid, 7> slot;
    std::size_t count = 0;
    void push_back(const Paid& p) { slot[count++] = p; }
    std::size_t size() const { return count; }
    const Paid& operator[](std::size_t i) const { return slot[i]; }
    const Paid* begin() const { return slot.data(); }
    const Paid* end() const { return slot.data() + count; }
  };
  struct Decoded {
    PaidSlots paid;
    std::string error;   // empty when the slots ended on an unpaid one (or the last)
    std::string column;  // the column the error is about
  };

  using Kinds = std::array<Decoded, 8>;
  // A prepared statement of payout rows and each slot column's place in its result (-1 for a column the
  // table lacks, or of a bet type the statement does not read).
  struct Statement {
    std::unique_ptr<twrt::db::Query> query;
    std::array<std::vector<std::array<int, 2>>, 8> places;
  };
  // The payouts of one race of the day read.
  struct DayRace {
    std::string keibajoCode;
    int64_t raceBango = 0;
    twrt::db::Value starters;
    Kinds decoded;
  };

  bool openTable();
  // `head` names the leading columns; the slot columns of `kinds` follow them.
  void prepare(Statement& s, uint8_t kinds, const std::string& head, int leading, const std::string& where);
  void decode(const Statement& s, int kind, Decoded& d) const;
  // The race's own row into decoded_, every bet type: rc::Ok with its starters, rc::NotFound, or throws.
  int readRace(int64_t& starters);
  void readDay(const twrt::Date& kaisaiDate);
  // The paid slots of bet type code 1..8 of the race found, read for the race when the day did not decode them
  // (nullptr when that read fails).
  const Decoded* decodedOf(int code);
  std::string raceDetail() const;
  void logOnce(bool& logged, const std::string& process, const std::string& content, const std::string& detail);

  TdmdHL* dm_;
  std::string keibajoCode_;
  uint8_t raceBango_ = 0;
  twrt::Date kaisaiDate_;
  uint8_t shussoTosu_ = 0;
  uint8_t found_ = 0;
  Kinds decoded_;                        // the race read by itself
  const Kinds* current_ = &decoded_;     // the race found: decoded_ or a race of the day
  uint8_t currentKinds_ = 0xFF;          // the bet types *current_ holds
  Statement race_;                       // one race by its key, every bet type
  Statement day_;                        // every race of a day, the bet types of dayKinds_
  uint8_t dayKinds_ = 0;                 // 0: races are read one by one
  bool dayRead_ = false;
  twrt::Date dayDate_;
  std::vector<DayRace> dayRaces_;
  bool findLogged_ = false;
  bool readLogged_ = false;
};
