#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/UnitTohyoLog.h"
#include "platform/DateTime.h"
#include "platform/Yen.h"

class TTohyoRireki;

// Purchase records: what a purchase call is about to buy, on the device before the call is made, so that a call
// whose vote log was never written (a full disk, a kill, a power cut) is neither bought again nor lost.
//
//   KonyuKiroku/<ipat|nar><run yyyymmdd><racecourse><rr>_<account>_<made yyyymmddhhnnss>_<n>.txt   one a call
//
// A record is ASCII text with LF line ends:
//   TWRTKONYU1
//   <ipat|nar> <run yyyymmdd> <racecourse> <race> <account> <marker> <INET-ID's first three characters, or -> <made>
//   <number of vote lines, 1 to 50>
//   <the vote lines of the call, one a line, each of the record's race>
//   filed <for each line, the rows of earlier calls its row is alike to (filedBefore)>   only when one is not 0
//   end
// and, once the call has answered, its answer:
//   answer <one character a line: 0 accepted, 1 not> <time of writing of its vote-log rows yyyymmddhhnnss>
//   end
// or, when the call raised after it was made (its answer lost while the program ran):
//   lost <time it raised yyyymmddhhnnss>
//   end
// A record goes once the vote log holds the rows of the call's accepted lines, or the call bought nothing. A
// record cut short before its first "end" was written before the call was made and is dropped; one without its
// whole answer means "bought, or possibly bought". An entry that is no record holds the races its name and its
// content tell until the user settles it.

struct KonyuKiroku {
  std::string file;   // its path, once written
  TohyoLogCall call;  // kind, lines, marker, run date, INET-ID (its first three characters), account; kekka and
                      // writtenAt once answered
  std::string jo;     // racecourse code
  int raceNo = 0;
  twrt::DateTime madeAt{};
  bool answered = false;
  // Of a record whose answer is unknown: the call raised while the program went on (its answer was lost), rather
  // than the program ending during the call.
  bool kaitoLost = false;
  // For each line of the call, the rows alike (its marker, race, line and account, written in the minute the
  // record was made or later) that earlier calls of the same purchase had put in the vote log when the record was
  // made: they are theirs, not this call's. Empty when there are none.
  std::vector<std::size_t> filedBefore;
};

// Why the answer of a record's call is unknown, as a user reads it.
std::string KonyuKirokuFumeiRiyu(const KonyuKiroku& record);
inline constexpr char kKaitoLostText[] = "投票の応答が得られませんでした";
inline constexpr char kShuryoText[] = "投票の途中でプログラムが終了しました";

// A record whose call's rows cannot be written to the vote log.
struct KonyuKirokuError : std::runtime_error {
  KonyuKirokuError(const KonyuKiroku& r, const std::string& why) : std::runtime_error(why), record(r) {}
  KonyuKiroku record;
};

// A file of the records' folder that is no record or cannot be read: its path and, when its name or its header
// tells them, the run day, race and account of its call as a user reads them ("2024/01/06 中山11R 口座1").
struct KonyuKirokuUnreadable : std::runtime_error {
  KonyuKirokuUnreadable(std::string f, std::string r, const std::string& why, std::string whyShort = {})
      : std::runtime_error(why), file(std::move(f)), race(std::move(r)), reason(std::move(whyShort)) {}
  std::string file;
  std::string race;    // empty when nothing tells it
  std::string reason;  // what is wrong with it, without the file ("2行目")
};

// An entry of the records' folder that is no record, with what its name and its content tell.
struct KonyuKirokuDamaged {
  std::string file;
  std::string why;     // the reader's message, naming the file
  std::string reason;  // what is wrong with it, without the file
  std::optional<KonyuKiroku> byName;     // kind, run day, racecourse, race and account its file name tells
  std::optional<KonyuKiroku> byContent;  // those its header tells
  // Its call, when its content is a whole record but for CR LF line ends and its file name: what it sent.
  std::optional<KonyuKiroku> whole;
  // The races it tells: that of its name, then that of its content when it is another race (kind, run day,
  // racecourse or race differ).
  std::vector<KonyuKiroku> Races() const;
};

// Whether two records are of one race: kind, run day, racecourse and race.
bool KonyuKirokuSameRace(const KonyuKiroku& a, const KonyuKiroku& b);

// The folder of the records in the program folder.
std::string KonyuKirokuFolder(const std::string& appPath);
// Where entries of the records' folder that are no record go once the user settled them (each in a folder of
// its own, named by the time of the move, under its own name and with its bytes): those whose call was not
// bought, and those whose call was bought (they keep their races from being bought again on their run day).
std::string KonyuKirokuTaihiFolder(const std::string& appPath);
std::string KonyuKirokuKonyuzumiFolder(const std::string& appPath);
// The entries settled as bought, read as entries that are no record.
std::vector<KonyuKirokuDamaged> KonyuKirokuKonyuzumi(const std::string& appPath);

// The records of the program folder in name order; a record cut short before its first "end" (its bytes the
// start of a record) is left out. Every entry of the folder counts: one that cannot be read or is no record (not a
// regular file, too large, a name that is no record's, a field that is not whole or does not agree with the
// name and the other fields, anything after the answer) throws KonyuKirokuUnreadable.
std::vector<KonyuKiroku> ReadKonyuKiroku(const std::string& appPath);

// The records of this program run's calls and the answers they got.
class TKonyuKiroku {
 public:
  // Before a call: its record (the folder made when missing), on the device. Returns the file. Throws
  // std::runtime_error when it cannot be written whole or would not be read back as written; nothing is left of
  // it then.
  std::string Write(const std::string& appPath, const KonyuKiroku& record);
  // After the call: its answer (`answered`: the call with its per-line results and the time of its rows) is held
  // until the record goes, and is added to the record. Throws std::runtime_error when it cannot be added; the
  // answer stays held.
  void Answer(const std::string& file, const TohyoLogCall& answered);
  // The call raised after it was made: its answer is lost. That is held until the record goes, and is added to
  // the record. Throws std::runtime_error when it cannot be added; it stays held.
  void Lost(const std::string& file);
  // The record goes, and its held answer. Throws std::runtime_error when it cannot be removed; the answer stays
  // held.
  void Clear(const std::string& file);

  // Every record whose answer is known (held, or in the record) gets the rows of its accepted lines that the
  // voting history lacks written to a vote log, then goes (a record that cannot be removed then is an error
  // entry and stays, its rows being in place). Records cut short before the call are removed. Returns the
  // records whose answer is unknown. Throws KonyuKirokuError for rows that cannot be written, std::runtime_error
  // when a record or the history cannot be read.
  std::vector<KonyuKiroku> Finish(const std::string& appPath);
  // The records whose answer is unknown: neither held nor in the record. Entries that are no record are left out.
  std::vector<KonyuKiroku> Unknown(const std::string& appPath) const;
  // The entries of the folder that are no record, in name order.
  std::vector<KonyuKirokuDamaged> Damaged(const std::string& appPath) const;
  // The user's word that the call of an entry that is no record was bought: when its content is whole, the rows
  // of its lines that the history lacks go to a vote log first (KonyuKirokuError when they cannot); then the
  // entry moves to KonyuKirokuKonyuzumiFolder. Returns whether its lines were written. Throws std::runtime_error
  // when it cannot be moved; it stays then.
  bool SetDamagedBought(const std::string& appPath, const KonyuKirokuDamaged& entry);
  // The user's word that it was not bought: the entry moves to KonyuKirokuTaihiFolder; its new path. Throws
  // std::runtime_error when it cannot be moved; it stays then.
  std::string SetAside(const std::string& appPath, const KonyuKirokuDamaged& entry);
  // The user's word that the call of `record`, whose answer is unknown, bought every line it sent: that answer is
  // held, at the time the record was made, so that Finish writes its rows as for any answered record and the
  // record goes. Lines whose rows the history holds already (KonyuKirokuFiledLines) are left out. The record's
  // file is left as it is. Throws std::runtime_error when the history cannot be read.
  void SetBought(const std::string& appPath, const KonyuKiroku& record);

 private:
  std::map<std::string, TohyoLogCall> held_;
  std::set<std::string> lost_;
};

// What rows of the vote log and the calls of purchase records buy, as the voting history counts them (tickets ×
// units × 100 yen); the history is opened once needed. Throws std::logic_error without the database or the event
// log.
class TKonyuKirokuYen {
 public:
  explicit TKonyuKirokuYen(std::string appPath);
  ~TKonyuKirokuYen();
  TKonyuKirokuYen(const TKonyuKirokuYen&) = delete;
  TKonyuKirokuYen& operator=(const TKonyuKirokuYen&) = delete;
  // A row that cannot be counted counts 0.
  twrt::Yen operator()(const std::string& row);
  // Every line the record's call sent.
  twrt::Yen sent(const KonyuKiroku& record);

 private:
  std::string app_;
  std::unique_ptr<TTohyoRireki> rireki_;
};

// The vote-log rows of every line the record's call sent, as bought, written when the record was made.
std::vector<std::string> KonyuKirokuSentRows(const KonyuKiroku& record);
// Which lines of the record's call, in its order, `dayRows` (the history's rows of its run day and service) holds:
// rows of its marker, run day, race, line and account written when the record was made or later, at whatever
// time, but for the rows of earlier calls (filedBefore); each row counts for one line. The vote log takes the
// rows of a call's answer at once, so such rows are what the call bought.
std::vector<bool> KonyuKirokuFiledLines(const KonyuKiroku& record, const std::vector<std::string>& dayRows);
// The filedBefore of a record about to be written: of `earlierRows` (the rows the earlier calls of its purchase
// put in the vote log), those each line's row is alike to. Empty when there are none.
std::vector<std::size_t> KonyuKirokuFiledBefore(const KonyuKiroku& record, const std::vector<std::string>& earlierRows);

// Test seam: called with "written" once a record is on the device (before the call) and with "clear" before a
// record is removed; nullptr removes it.
void setKonyuKirokuStepForTest(std::function<void(std::string_view step)> step);
