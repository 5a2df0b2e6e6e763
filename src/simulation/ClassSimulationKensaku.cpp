#include "simulation/ClassSimulationKensaku.h"

#include <exception>
#include <stdexcept>

#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/UnitGeneral.h"
#include "platform/Db.h"
#include "platform/ResultCodes.h"

namespace {

void add(TRaceQuery& q, const std::string& clause, const std::string& name, twrt::db::Value v) {
  q.SQL += clause;
  q.Params.emplace_back(name, std::move(v));
}

int32_t codeOf(const twrt::db::Query& q, const std::string& column) {
  return StrToIntDef(q.text(column), 0);
}

}  // namespace

TRaceQuery BuildKensakuSQL(const TKensakuJoken& j) {
  TRaceQuery q;
  q.SQL = "SELECT * FROM レース詳細 WHERE データ区分 IN (:データ区分1, :データ区分2, :データ区分3, :データ区分4)";
  const char* kinds[] = {"5", "6", "7", "A"};
  for (int i = 0; i < 4; ++i) q.Params.emplace_back(":データ区分" + std::to_string(i + 1), std::string(kinds[i]));
  add(q, " AND 開催年月日 >= :開催年月日1", ":開催年月日1", twrt::db::dateValue(j.Kikan1));
  add(q, " AND 開催年月日 <= :開催年月日2", ":開催年月日2", twrt::db::dateValue(j.Kikan2));

  if (!j.JoCode.empty()) add(q, " AND 競馬場コード = :競馬場コード", ":競馬場コード", j.JoCode);
  const auto jraLimit = [&](const char* op) {
    add(q, std::string(" AND 競馬場コード ") + op + " :中央競馬場コード", ":中央競馬場コード", std::string("10"));
  };
  const auto nankan = [&](const char* op) {
    q.SQL += std::string(" AND 競馬場コード ") + op + " :南関東競馬場コード1 AND :南関東競馬場コード2";
    q.Params.emplace_back(":南関東競馬場コード1", std::string("42"));
    q.Params.emplace_back(":南関東競馬場コード2", std::string("45"));
  };
  switch (j.TohyoAreaIndex) {
    case 0: jraLimit("<="); break;
    case 1: jraLimit(">"); break;
    case 2: nankan("BETWEEN"); break;
    case 3:
      jraLimit(">");
      nankan("NOT BETWEEN");
      break;
    default: break;  // no area chosen
  }
  if (j.TrackIndex == 1) q.SQL += " AND トラックコード in (10,11,12,13,14,15,16,17,18,19,20,21,22)";
  if (j.TrackIndex == 2) q.SQL += " AND トラックコード in (23,24,25,26,29)";
  if (j.TrackIndex == 3) q.SQL += " AND トラックコード >= 51";
  if (j.ShubetsuCode)
    add(q, " AND 競走種別コード = :競走種別コード", ":競走種別コード", int64_t{*j.ShubetsuCode});
  if (j.JokenCode)
    add(q, " AND 競走条件コード最若年条件 = :競走条件コード最若年条件", ":競走条件コード最若年条件", int64_t{*j.JokenCode});
  if (j.JuryoCode) add(q, " AND 重量種別コード = :重量種別コード", ":重量種別コード", int64_t{*j.JuryoCode});

  auto window = [&](const std::string& column, int32_t lo, int32_t hi) {
    q.SQL += " AND (" + column + " >= :" + column + "1 AND " + column + " <= :" + column + "2)";
    q.Params.emplace_back(":" + column + "1", int64_t{lo});
    q.Params.emplace_back(":" + column + "2", int64_t{hi});
  };
  window("距離", j.Kyori1, j.Kyori2);
  window("出走頭数", j.Tosu1, j.Tosu2);
  window("レース番号", j.RaceNo1, j.RaceNo2);
  q.SQL += " ORDER BY 開催年月日, 競馬場コード, レース番号";
  return q;
}

int ExecKensaku(TdmdHL& dm, const TKensakuJoken& joken, std::vector<TSimulationRace>& races) {
  races.clear();
  const TRaceQuery q = BuildKensakuSQL(joken);
  try {
    twrt::db::Query query(dm.conRace, q.SQL);
    for (const auto& [name, value] : q.Params) query.bind(name, value);
    while (query.next()) {
      TSimulationRace r;
      const auto date = query.date("開催年月日");
      if (!date) throw std::runtime_error("開催年月日が正しくありません");
      r.KaisaiDate = *date;
      r.JoCode = query.text("競馬場コード");
      r.RaceNo = static_cast<int32_t>(query.integer("レース番号"));
      r.Kyori = static_cast<int32_t>(query.integer("距離"));
      r.TrackCode = static_cast<int32_t>(query.integer("トラックコード"));
      r.ShibaBabaJotaiCode = codeOf(query, "芝馬場状態コード");
      r.DirtBabaJotaiCode = codeOf(query, "ダート馬場状態コード");
      r.TorokuTosu = static_cast<int32_t>(query.integer("登録頭数"));
      r.ShussoTosu = static_cast<int32_t>(query.integer("出走頭数"));
      races.push_back(std::move(r));
    }
  } catch (const std::exception& e) {
    races.clear();
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, "馬券購入シミュレーション - 検索実行", e.what(), "SQL文 = " + q.SQL);
    return rc::Exception;
  }
  return races.empty() ? rc::NotFound : rc::Ok;
}
