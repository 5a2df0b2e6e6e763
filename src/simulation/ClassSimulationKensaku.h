#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ClassAutoHandleJoken.h"
#include "platform/DateTime.h"

class TdmdHL;

// Race selection of a simulation run: one query on the race table for the race-search conditions of the
// simulation window, read into the list of races the run walks (by race date, racecourse code, race number).

// The race-search conditions after the window has checked its inputs.
struct TKensakuJoken {
  twrt::Date Kikan1;  // first race day, inclusive
  twrt::Date Kikan2;  // last race day, inclusive
  // Voting area (cboTohyoArea position): -1 none, 0 中央, 1 地方, 2 南関東, 3 南関東以外の地方.
  int32_t TohyoAreaIndex = -1;
  std::string JoCode;                   // the chosen racecourse's code ("05"); empty for none
  int32_t TrackIndex = 0;               // 0 any, 1 芝, 2 ダート, 3 障害
  std::optional<int32_t> ShubetsuCode;  // 競走種別コード of the chosen race type
  std::optional<int32_t> JokenCode;  // 競走条件コード最若年条件 of the chosen class (5, 10, 16, 701, 703, 999)
  std::optional<int32_t> JuryoCode;   // 重量種別コード of the chosen weight type
  int32_t Kyori1 = 0, Kyori2 = 9999;  // distance window in metres, both ends inclusive
  int32_t Tosu1 = 0, Tosu2 = 99;      // runners window
  int32_t RaceNo1 = 0, RaceNo2 = 12;  // race-number window
};

// One selected race: its key and the row values the run reads before it loads the race.
struct TSimulationRace {
  twrt::Date KaisaiDate;
  std::string JoCode;
  int32_t RaceNo = 0;
  int32_t Kyori = 0;
  int32_t TrackCode = 0;
  int32_t ShibaBabaJotaiCode = 0;  // 芝馬場状態コード (0 when not given)
  int32_t DirtBabaJotaiCode = 0;   // ダート馬場状態コード
  int32_t TorokuTosu = 0;
  int32_t ShussoTosu = 0;

  bool operator==(const TSimulationRace&) const = default;
};

// The information the window shows when nothing matches.
inline constexpr const char* kKensakuNoRaceMessage = "該当するレースがありません";

// The statement and its bound values. Racecourse codes stay text, so the area windows compare as text.
TRaceQuery BuildKensakuSQL(const TKensakuJoken& joken);

// Runs the query on the race connection and fills `races` in the query's order: 0 with at least one race,
// -902 with none (the window then shows kKensakuNoRaceMessage), -999 after a failure, logged with the
// statement as detail. `races` is empty unless the result is 0.
int ExecKensaku(TdmdHL& dm, const TKensakuJoken& joken, std::vector<TSimulationRace>& races);
