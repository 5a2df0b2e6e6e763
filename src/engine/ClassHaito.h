#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/UnitGeneral.h"
#include "platform/Db.h"
#include "platform/DateTime.h"
#include "platform/Yen.h"

class TdmdHL;

// What the tickets of one race paid: the race's row of the payout table 払戻, reached through the data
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

  bool found() const { return found_ == 1; }
  const std::string& keibajoCode() const { return keibajoCode_; }
  uint8_t raceBango() const { return raceBango_; }
  const twrt::Date& kaisaiDate() const { return kaisaiDate_; }

 private:
  // One slot of a bet type as read from the row: the two columns, or why a column could not be read.
  struct Slot {
    twrt::db::Value haraimodoshi;
    twrt::db::Value kumiban;
    std::string payError;   // why the payout column could not be read, empty when it was
    std::string kumiError;  // the same for the combination column
  };
  // A paid slot: its legs and payout.
  struct Paid {
    int uma[3] = {0, 0, 0};
    twrt::Yen haraimodoshi;
  };

  bool openTable();
  void readRow();
  // Slot `slot` (0-based) of bet type 1-8: false when its payout is 0 (the paid slots have ended). Throws
  // when a column cannot be read, `column` naming it.
  bool readSlot(Kakeshiki kakeshiki, int slot, Paid& paid, std::string& column) const;
  std::string raceDetail() const;
  void logOnce(bool& logged, const std::string& process, const std::string& content, const std::string& detail);

  TdmdHL* dm_;
  std::string keibajoCode_;
  uint8_t raceBango_ = 0;
  twrt::Date kaisaiDate_;
  uint8_t shussoTosu_ = 0;
  uint8_t found_ = 0;
  std::array<std::vector<Slot>, 8> slots_;
  bool findLogged_ = false;
  bool readLogged_ = false;
};
