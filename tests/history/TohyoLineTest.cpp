#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "history/UnitTohyoLine.h"
#include "platform/FileDataLink.h"
#include "platform/ResultCodes.h"
#include "support/LinkFolderBuilder.h"
#include "support/TempHome.h"
#include "support/VoteLines.h"

using twrt::Date;
using twrt::test::jraVoteLine;
using twrt::test::narVoteLine;

TEST(TohyoLine, UmabanBits) {
  EXPECT_EQ(IpatUmabanBits(0), std::string(18, '0'));
  EXPECT_EQ(IpatUmabanBits(19), std::string(18, '0'));
  EXPECT_EQ(IpatUmabanBits(-3), std::string(18, '0'));
  EXPECT_EQ(IpatUmabanBits(1), "1" + std::string(17, '0'));
  EXPECT_EQ(IpatUmabanBits(18), std::string(17, '0') + "1");
  EXPECT_EQ(RakutenUmabanBits(17), std::string(24, '0'));
  EXPECT_EQ(RakutenUmabanBits(0), std::string(24, '0'));
  EXPECT_EQ(RakutenUmabanBits(16), std::string(15, '0') + "1" + std::string(8, '0'));
}

TEST(TohyoLine, UmabanBitsToText) {
  auto legOf = [](std::initializer_list<int> horses) {
    std::string leg(18, '0');
    for (int h : horses) leg[static_cast<std::size_t>(h) - 1] = '1';
    return leg;
  };
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Sanrentan, legOf({1}), legOf({2, 5}), legOf({3, 7, 9})), "1>2,5>3,7,9");
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Sanrenpuku, legOf({1}), legOf({2, 5}), legOf({3, 7, 9})), "1-2,5-3,7,9");
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Umaren, IpatUmabanBits(3), IpatUmabanBits(11), IpatUmabanBits(0)), "3-11");
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Umatan, IpatUmabanBits(3), IpatUmabanBits(11), IpatUmabanBits(0)), "3>11");
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Tansho, IpatUmabanBits(6), IpatUmabanBits(0), IpatUmabanBits(0)), "6");
  // An empty middle leg adds nothing; the last leg still follows.
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Umaren, legOf({3}), legOf({}), legOf({1, 5, 7})), "3-1,5,7");
  // Local legs of 24 flags: the first 18 are read.
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Umaren, RakutenUmabanBits(3), RakutenUmabanBits(16), RakutenUmabanBits(0)),
            "3-16");
  EXPECT_THROW(UmabanBitsToText(Kakeshiki::Umaren, "0010", legOf({}), legOf({})), std::out_of_range);
}

// ---------------------------------------------------------------------------------------------
// Single-ticket lines

namespace {

_TohyoKaimeWork ticket(Kakeshiki k, int u1, int u2, int u3, int64_t kosu) {
  _TohyoKaimeWork t;
  t.Kakeshiki = k;
  t.Uma1 = static_cast<uint8_t>(u1);
  t.Uma2 = static_cast<uint8_t>(u2);
  t.Uma3 = static_cast<uint8_t>(u3);
  t.Kosu = kosu;
  return t;
}

const twrt::Date kMarch2{2024, 3, 2};

}  // namespace

TEST(TohyoLine, WholeLinesOfAUmarenTicket) {
  const _TohyoKaimeWork t = ticket(Kakeshiki::Umaren, 3, 11, 0, 3);
  std::string jra, nar;
  ASSERT_EQ(IpatTohyoLine(kMarch2, "05", 11, t, jra), rc::Ok);
  EXPECT_EQ(jra, "003020511040010000000000000000000000000100000000000000000000000000000300");
  EXPECT_EQ(jra.size(), kJraVoteLineLength);
  ASSERT_EQ(RakutenTohyoLine(kMarch2, "44", 11, t, nar), rc::Ok);
  EXPECT_EQ(nar,
            "0030244115000100000000000000000000000000000001000000000000000000000000000000000000000"
            "00300");
  EXPECT_EQ(nar.size(), kNarVoteLineLength);
}

TEST(TohyoLine, LinesOfEveryBetType) {
  // The local bet type column carries the local numbering; single tickets leave unused legs at zero.
  const std::pair<Kakeshiki, NarKakeshiki> kinds[] = {{Kakeshiki::Tansho, NarKakeshiki::Tansho},
                                                      {Kakeshiki::Fukusho, NarKakeshiki::Fukusho},
                                                      {Kakeshiki::Wakuren, NarKakeshiki::Wakuren},
                                                      {Kakeshiki::Umaren, NarKakeshiki::Umaren},
                                                      {Kakeshiki::Wide, NarKakeshiki::Wide},
                                                      {Kakeshiki::Umatan, NarKakeshiki::Umatan},
                                                      {Kakeshiki::Sanrenpuku, NarKakeshiki::Sanrenpuku},
                                                      {Kakeshiki::Sanrentan, NarKakeshiki::Sanrentan}};
  for (const auto& [k, nk] : kinds) {
    const _TohyoKaimeWork t = ticket(k, 16, 1, 8, 12);
    std::string jra, nar;
    ASSERT_EQ(IpatTohyoLine(Date{2024, 12, 28}, "06", 9, t, jra), rc::Ok) << CodeOf(k);
    EXPECT_EQ(jra, jraVoteLine("12280609", '0', k, {16}, {1}, {8}, 12)) << CodeOf(k);
    ASSERT_EQ(RakutenTohyoLine(Date{2024, 12, 28}, "30", 9, t, nar), rc::Ok) << CodeOf(k);
    EXPECT_EQ(nar, narVoteLine("12283009", nk, '0', {16}, {1}, {8}, 12)) << CodeOf(k);
  }
  std::string line;
  ASSERT_EQ(IpatTohyoLine(kMarch2, "05", 1, ticket(Kakeshiki::Tansho, 18, 0, 0, kMaxLineKosu), line), rc::Ok);
  EXPECT_EQ(line, jraVoteLine("03020501", '0', Kakeshiki::Tansho, {18}, {}, {}, 99999));
}

TEST(TohyoLine, BadTicketsBuildNoLine) {
  struct Case {
    const char* what;
    twrt::Date date;
    const char* jo;
    int raceNo;
    _TohyoKaimeWork t;
    bool jra, nar;  // refused by the JRA and the local builder
  };
  const _TohyoKaimeWork good = ticket(Kakeshiki::Umaren, 3, 11, 0, 3);
  auto with = [&](auto change) {
    _TohyoKaimeWork t = good;
    change(t);
    return t;
  };
  const Case cases[] = {
      {"units 100000", kMarch2, "05", 11, with([](auto& t) { t.Kosu = 100000; }), true, true},
      {"units 0", kMarch2, "05", 11, with([](auto& t) { t.Kosu = 0; }), true, true},
      {"negative units", kMarch2, "05", 11, with([](auto& t) { t.Kosu = -3; }), true, true},
      {"no bet type", kMarch2, "05", 11, with([](auto& t) { t.Kakeshiki = Kakeshiki::None; }), true, true},
      {"bet type 9", kMarch2, "05", 11, with([](auto& t) { t.Kakeshiki = static_cast<Kakeshiki>(9); }), true, true},
      {"horse 19", kMarch2, "05", 11, with([](auto& t) { t.Uma3 = 19; }), true, true},
      {"horse 17", kMarch2, "05", 11, with([](auto& t) { t.Uma2 = 17; }), false, true},
      {"race 0", kMarch2, "05", 0, good, true, true},
      {"race 100", kMarch2, "05", 100, good, true, true},
      {"course 5", kMarch2, "5", 11, good, true, true},
      {"course 5x", kMarch2, "5x", 11, good, true, true},
      {"no date", twrt::Date{2024, 2, 30}, "05", 11, good, true, true},
  };
  for (const Case& c : cases) {
    std::string line = "before";
    EXPECT_EQ(IpatTohyoLine(c.date, c.jo, c.raceNo, c.t, line), c.jra ? rc::Invalid : rc::Ok) << c.what;
    if (c.jra) {
      EXPECT_EQ(line, "before") << c.what;
    }
    line = "before";
    EXPECT_EQ(RakutenTohyoLine(c.date, c.jo, c.raceNo, c.t, line), c.nar ? rc::Invalid : rc::Ok) << c.what;
    if (c.nar) {
      EXPECT_EQ(line, "before") << c.what;
    }
  }
}

TEST(TohyoLine, LocalServiceTakesTheBuiltLine) {
  twrt::test::TempHome home;
  twrt::test::TempDir dir;
  twrt::test::LinkFolderBuilder nv(dir.file("nv"));
  nv.account("A1", "user1", "pw-one", "c3-one", 10000);
  twrt::FileDataLink link(twrt::LinkKind::NVLink, nv.folder());
  ASSERT_EQ(link.login("user1", "pw-one"), 0);
  std::string line;
  ASSERT_EQ(RakutenTohyoLine(kMarch2, "44", 11, ticket(Kakeshiki::Umaren, 3, 11, 0, 3), line), rc::Ok);
  int amount = -1, purchasable = -1, balance = -1;
  std::string result;
  EXPECT_EQ(link.vote("c3-one", line, 1, amount, purchasable, balance, result), 0);
  EXPECT_EQ(result, "0");
  EXPECT_EQ(amount, 300);
  EXPECT_EQ(nv.balance("A1"), 9700);
}

// ---------------------------------------------------------------------------------------------
// Buckets

TEST(TohyoLine, BucketFillsItsFirstEntriesAndCallsTakeFifty) {
  _TohyoMatomeWork b;
  b.Init(120);
  EXPECT_EQ(b.Lines.size(), 120u);
  EXPECT_EQ(b.Count, 0);
  EXPECT_TRUE(b.LinesInUse().empty());
  EXPECT_EQ(b.Add(""), rc::Invalid);
  for (int i = 0; i < 103; ++i) ASSERT_EQ(b.Add("L" + std::to_string(i)), rc::Ok);
  EXPECT_EQ(b.Count, 103);
  EXPECT_EQ(b.LinesInUse().size(), 103u);
  EXPECT_EQ(b.CallLines(0).size(), 50u);
  EXPECT_EQ(b.CallLines(1).front(), "L50");
  EXPECT_EQ(b.CallLines(2), (std::vector<std::string>{"L100", "L101", "L102"}));
  EXPECT_TRUE(b.CallLines(3).empty());
  EXPECT_TRUE(b.CallLines(static_cast<std::size_t>(-1)).empty());

  // Merging replaces the lines and leaves the count: the first empty entry ends the lines in use.
  b.Lines[1].clear();
  EXPECT_EQ(b.LinesInUse(), std::vector<std::string>{"L0"});
  EXPECT_EQ(b.CallLines(0), std::vector<std::string>{"L0"});
  EXPECT_TRUE(b.CallLines(1).empty());

  _TohyoMatomeWork full;
  full.Init(1);
  EXPECT_EQ(full.Add("a"), rc::Ok);
  EXPECT_EQ(full.Add("b"), rc::ListFull);
  EXPECT_EQ(full.Count, 1);
  EXPECT_EQ(full.Lines, std::vector<std::string>{"a"});
}

// The race of a history row, as every reader of the history takes it: the fields as the run writes them, a race
// number written otherwise read by its value, and what cannot be read refused with its reason.
TEST(TohyoRowRace, IsReadByOneRule) {
  struct Case {
    std::vector<std::string> fields;
    std::optional<TohyoRowRace> race;
    std::string why;
  };
  const auto row = [](std::string marker, std::string ymd, std::string jo, std::string raceNo) {
    return std::vector<std::string>{marker, "20240106", "0000", "10:15", "00", ymd, jo, raceNo, "1"};
  };
  const std::string marker = "KPBETLOG001_101500_001";
  const Case cases[] = {
      {row(marker, "20240106", "06", "11"), TohyoRowRace{"20240106", "06", 11, 101500}, ""},
      {row(marker, "20240106", "06", "011"), TohyoRowRace{"20240106", "06", 11, 101500}, ""},
      {row(marker, "20240106", "06", " 11"), TohyoRowRace{"20240106", "06", 11, 101500}, ""},
      {row(marker, "20240106", "06", "+11"), TohyoRowRace{"20240106", "06", 11, 101500}, ""},
      {row(marker, "20240106", "44", "01"), TohyoRowRace{"20240106", "44", 1, 101500}, ""},
      {row("KPBETLOG001", "20240106", "06", "11"), TohyoRowRace{"20240106", "06", 11, -1}, ""},
      {row("KPBETLOG001_abcdef_001", "20240106", "06", "11"), TohyoRowRace{"20240106", "06", 11, -1}, ""},
      {row(marker, "20240106", "06", "1a"), std::nullopt, "レース番号が不正です : 1a"},
      {row(marker, "20240106", "06", ""), std::nullopt, "レース番号が不正です : "},
      {row(marker, "20240106", "06", "0"), std::nullopt, "レース番号が不正です : 0"},
      {row(marker, "20240106", "06", "100"), std::nullopt, "レース番号が不正です : 100"},
      {row(marker, "20240106", "6", "11"), std::nullopt, "競馬場コードが不正です : 6"},
      {row(marker, "20240106", " 6", "11"), std::nullopt, "競馬場コードが不正です :  6"},
      {row(marker, "2024016", "06", "11"), std::nullopt, "開催日が不正です : 2024016"},
      {row(marker, "20240231", "06", "11"), std::nullopt, "開催日が不正です : 20240231"},
      {{marker, "20240106", "0000", "10:15", "00", "20240106", "06"}, std::nullopt, "項目数が不足しています (7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.size() > 7 ? "'" + c.fields[5] + "' '" + c.fields[6] + "' '" + c.fields[7] + "'" : "short");
    std::string why;
    const std::optional<TohyoRowRace> r = ReadTohyoRowRace(c.fields, &why);
    ASSERT_EQ(r.has_value(), c.race.has_value());
    if (r) {
      EXPECT_EQ(r->ymd, c.race->ymd);
      EXPECT_EQ(r->jo, c.race->jo);
      EXPECT_EQ(r->raceNo, c.race->raceNo);
      EXPECT_EQ(r->startTime, c.race->startTime);
      EXPECT_EQ(r->Key(), c.race->ymd + c.race->jo + (c.race->raceNo < 10 ? "0" : "") + std::to_string(c.race->raceNo));
    } else {
      EXPECT_EQ(why, c.why);
    }
  }
}

// The ticket fields of a history row, as every reader of the history takes them: the fields as the run writes
// them, numbers written otherwise read by their value, and what cannot be read refused with its reason.
TEST(TohyoRowKaime, IsReadByOneRule) {
  const std::string single = "001000000000000000" + std::string(36, '0');
  const auto row = [&](std::string kakeshiki, std::string hoshiki, std::string legs, std::string multi,
                       std::string kosu, std::size_t fields = 15) {
    std::vector<std::string> f{"KPBETLOG001_101500_001", "20240106", "0000", "10:15", "00", "20240106", "06", "11",
                               kakeshiki, hoshiki, legs, multi, kosu, "abc*****", "1"};
    f.resize(fields, "0");
    return f;
  };
  struct Case {
    std::vector<std::string> fields;
    int kakeshiki;  // 0: refused
    int64_t kosu;
    std::string why;
  };
  const Case cases[] = {
      {row("1", "0", single, "0", "00001"), 1, 1, ""},
      {row("03", "0", single, "0", "00002", 24), 3, 2, ""},
      {row(" 8", "9", single, "1", " 1"), 8, 1, ""},
      {row("+4", "3", single, "255", "99999"), 4, 99999, ""},
      {row("1", "0", single, "0", "0"), 1, 0, ""},
      {row("1", "0", single, "0", "1", 14), 0, 0, "項目数が不足しています (14)"},
      {row("1", "0", single, "0", "1", 25), 0, 0, "項目数が多すぎます (25)"},
      {row("9", "0", single, "0", "1"), 0, 0, "賭式が不正です : 9"},
      {row("0", "0", single, "0", "1"), 0, 0, "賭式が不正です : 0"},
      {row("x", "0", single, "0", "1"), 0, 0, "賭式が不正です : x"},
      {row("1", "", single, "0", "1"), 0, 0, "方式がありません"},
      {row("1", "0", single.substr(1), "0", "1"), 0, 0, "買い目が不正です : " + single.substr(1)},
      {row("1", "0", "2" + single.substr(1), "0", "1"), 0, 0, "買い目が不正です : 2" + single.substr(1)},
      {row("1", "0", single, "x", "1"), 0, 0, "マルチが不正です : x"},
      {row("1", "0", single, "256", "1"), 0, 0, "マルチが不正です : 256"},
      {row("1", "0", single, "-1", "1"), 0, 0, "マルチが不正です : -1"},
      {row("1", "0", single, "0", "-1"), 0, 0, "口数が不正です : -1"},
      {row("1", "0", single, "0", "100000"), 0, 0, "口数が不正です : 100000"},
      {row("1", "0", single, "0", ""), 0, 0, "口数が不正です : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.fields));
    std::string why;
    const std::optional<TohyoRowKaime> r = ReadTohyoRowKaime(c.fields, &why);
    ASSERT_EQ(r.has_value(), c.kakeshiki != 0);
    if (r) {
      EXPECT_EQ(r->kakeshiki, c.kakeshiki);
      EXPECT_EQ(r->hoshiki, c.fields[9]);
      EXPECT_EQ(r->Leg(0), single.substr(0, 18));
      EXPECT_EQ(r->kosu, c.kosu);
    } else {
      EXPECT_EQ(why, c.why);
    }
  }
}

void PrintTo(const TohyoKumiban& k, std::ostream* os) { *os << k.a << "-" << k.b << "-" << k.c; }

// Which combinations a row buys, and which rows are merged lines as vote-line merging writes them.
TEST(TohyoRowKaime, ExpandsByBetTypeStyleAndMulti) {
  const auto leg = [](std::vector<int> numbers) {
    std::string l(18, '0');
    for (int n : numbers) l[static_cast<std::size_t>(n - 1)] = '1';
    return l;
  };
  struct Case {
    int kakeshiki;
    std::string hoshiki;
    int multi;
    std::vector<int> l1, l2, l3;
    std::vector<TohyoKumiban> kumiban;
    int count;
    bool matome;
  };
  const Case cases[] = {
      {1, "0", 0, {7}, {}, {}, {{7, 0, 0}}, 1, false},
      {1, "0", 0, {3, 7}, {}, {}, {}, 0, false},
      {4, "3", 0, {8}, {}, {5, 7, 9}, {{5, 8, 0}, {7, 8, 0}, {8, 9, 0}}, 3, true},
      {3, "3", 0, {5}, {}, {2, 5}, {{2, 5, 0}, {5, 5, 0}}, 2, true},
      {6, "3", 1, {2}, {}, {4}, {{2, 4, 0}, {4, 2, 0}}, 2, false},
      {6, "0", 1, {1}, {3}, {}, {{1, 3, 0}, {3, 1, 0}}, 2, false},
      {8, "6", 0, {3}, {1}, {2, 4}, {{3, 1, 2}, {3, 1, 4}}, 2, true},
      {7, "6", 0, {3}, {7}, {1}, {{1, 3, 7}}, 1, true},
      {5, "2", 0, {1, 3, 9}, {}, {}, {{1, 3, 0}, {1, 9, 0}, {3, 9, 0}}, 3, false},
      {3, "1", 0, {1, 2}, {1, 2}, {}, {{1, 1, 0}, {1, 2, 0}, {2, 2, 0}}, 4, false},
      {4, "6", 0, {1}, {}, {2}, {}, 0, false},
      {8, " 0", 0, {3}, {1}, {2}, {}, 0, false},
      {8, "9", 0, {3}, {}, {1, 2}, {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kakeshiki) + " '" + c.hoshiki + "' multi " + std::to_string(c.multi));
    const TohyoRowKaime row{c.kakeshiki, c.hoshiki, leg(c.l1) + leg(c.l2) + leg(c.l3), c.multi, 1};
    const TohyoKaimeTenkai t = row.Tenkai();
    EXPECT_EQ(t.Kumiban, c.kumiban);
    EXPECT_EQ(t.Count, c.count);
    EXPECT_EQ(row.Matome(), c.matome);
  }
}
