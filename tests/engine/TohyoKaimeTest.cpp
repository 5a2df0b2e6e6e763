/*
 * Checks how TTohyoKaime folds single bets into merged vote lines and how it keeps a ticket list
 * with running totals. The merge tests build lines with jra() or nar(), feed them to AddMatomeJRA
 * or AddMatomeNAR and compare MatomeLines() with lines from the same builders, so input and
 * expectation share one format. SetMatomeCount has to come before the first line, because without
 * slots an add gives ListFull. The ticket tests drive AddKaime, AddKitaichi and Clear, whose state
 * is separate from the merged lines.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/ClassTohyoKaime.h"
#include "platform/ResultCodes.h"
#include "support/VoteLines.h"

namespace {

using twrt::test::legOf;

// JRA vote line of 2 March, 東京 ("05"), race `race`.
std::string jra(char method, int type, const std::vector<int>& l1, const std::vector<int>& l2,
                const std::vector<int>& l3, int units, const char* race = "11") {
  // The cast takes the type as it comes, which lets the tables build lines with types 0 and 9 to
  // see them refused.
  return twrt::test::jraVoteLine(std::string("030205") + race, method, static_cast<Kakeshiki>(type), l1, l2, l3, units);
}

// Local vote line of 2 March, 大井 ("44"), race 11; `type` in the local numbering.
std::string nar(int type, char method, const std::vector<int>& l1, const std::vector<int>& l2,
                const std::vector<int>& l3, int units) {
  return twrt::test::narVoteLine("03024411", static_cast<NarKakeshiki>(type), method, l1, l2, l3, units);
}

// The result of AddMatomeJRA is dropped here, so a refused line shows only by its absence from the
// returned list. AddMatomeResults covers the codes.
std::vector<std::string> mergedJra(const std::vector<std::string>& lines, int slots = 2700) {
  TTohyoKaime t;
  t.SetMatomeCount(slots);
  for (const auto& l : lines) t.AddMatomeJRA(l);
  return t.MatomeLines();
}

// Works like mergedJra, with a fixed slot count far above what the table needs, so that no case
// can fail for want of a slot.
std::vector<std::string> mergedNar(const std::vector<std::string>& lines) {
  TTohyoKaime t;
  t.SetMatomeCount(3000);
  for (const auto& l : lines) t.AddMatomeNAR(l);
  return t.MatomeLines();
}

}  // namespace

// The other tests compare whole strings, so a builder giving the wrong length would make lines
// that AddMatomeJRA and AddMatomeNAR refuse. This test shows such a mistake first.
TEST(TohyoKaime, BuildersGiveTheLineLengths) {
  EXPECT_EQ(jra('0', 4, {3}, {11}, {}, 3).size(), kJraVoteLineLength);
  EXPECT_EQ(nar(5, '0', {3}, {11}, {}, 3).size(), kNarVoteLineLength);
}

// Two-leg types 3 to 6 change from method '0' to '3': the axis stays in the first list, the second
// is empty and the partners collect in the third. Types 7 and 8 change to '6', keep legs 1 and 2
// and collect in leg 3. A line that finds nothing to join is rewritten as well. Joining needs the
// same race, type, units and fixed legs.
TEST(TohyoKaime, JraMergeTable) {
  struct Case {
    const char* name;
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  // A horse already in a merged line cannot be added to it again, or one of two identical bets
  // would be lost. With 1-2, 1-2, 1-3 the second ticket opens a new line, and 1-3 then joins the
  // first line that has room for it, giving {2, 3} and {2}.
  const Case cases[] = {
      {"馬連 1-2, 1-5, 1-9",
       {jra('0', 4, {1}, {2}, {}, 3), jra('0', 4, {1}, {5}, {}, 3), jra('0', 4, {1}, {9}, {}, 3)},
       {jra('3', 4, {1}, {}, {2, 5, 9}, 3)}},
      {"馬連 with 1-5 at another amount",
       {jra('0', 4, {1}, {2}, {}, 3), jra('0', 4, {1}, {5}, {}, 5), jra('0', 4, {1}, {9}, {}, 3)},
       {jra('3', 4, {1}, {}, {2, 9}, 3), jra('3', 4, {1}, {}, {5}, 5)}},
      {"identical 馬単 3-7",
       {jra('0', 6, {3}, {7}, {}, 1), jra('0', 6, {3}, {7}, {}, 1)},
       {jra('3', 6, {3}, {}, {7}, 1), jra('3', 6, {3}, {}, {7}, 1)}},
      {"an identical ticket goes to the next line",
       {jra('0', 4, {1}, {2}, {}, 1), jra('0', 4, {1}, {2}, {}, 1), jra('0', 4, {1}, {3}, {}, 1)},
       {jra('3', 4, {1}, {}, {2, 3}, 1), jra('3', 4, {1}, {}, {2}, 1)}},
      {"馬連 with another axis",
       {jra('0', 4, {1}, {5}, {}, 1), jra('0', 4, {2}, {5}, {}, 1)},
       {jra('3', 4, {1}, {}, {5}, 1), jra('3', 4, {2}, {}, {5}, 1)}},
      {"枠連 and ワイド each merge apart",
       {jra('0', 3, {1}, {2}, {}, 1), jra('0', 5, {1}, {2}, {}, 1), jra('0', 3, {1}, {8}, {}, 1),
        jra('0', 5, {1}, {18}, {}, 1)},
       {jra('3', 3, {1}, {}, {2, 8}, 1), jra('3', 5, {1}, {}, {2, 18}, 1)}},
      {"３連単 1-2-3 and 1-2-4",
       {jra('0', 8, {1}, {2}, {3}, 2), jra('0', 8, {1}, {2}, {4}, 2)},
       {jra('6', 8, {1}, {2}, {3, 4}, 2)}},
      {"３連単 1-2-3 and 1-3-4",
       {jra('0', 8, {1}, {2}, {3}, 2), jra('0', 8, {1}, {3}, {4}, 2)},
       {jra('6', 8, {1}, {2}, {3}, 2), jra('6', 8, {1}, {3}, {4}, 2)}},
      {"３連複 merges in leg 3",
       {jra('0', 7, {1}, {4}, {6}, 1), jra('0', 7, {1}, {4}, {12}, 1)},
       {jra('6', 7, {1}, {4}, {6, 12}, 1)}},
      {"単勝 never merges",
       {jra('0', 1, {5}, {}, {}, 1), jra('0', 1, {6}, {}, {}, 1), jra('0', 1, {5}, {}, {}, 1)},
       {jra('0', 1, {5}, {}, {}, 1), jra('0', 1, {6}, {}, {}, 1), jra('0', 1, {5}, {}, {}, 1)}},
      {"複勝 never merges",
       {jra('0', 2, {5}, {}, {}, 1), jra('0', 2, {6}, {}, {}, 1)},
       {jra('0', 2, {5}, {}, {}, 1), jra('0', 2, {6}, {}, {}, 1)}},
      {"lines of another race stay apart",
       {jra('0', 4, {1}, {2}, {}, 1), jra('0', 4, {1}, {3}, {}, 1, "12")},
       {jra('3', 4, {1}, {}, {2}, 1), jra('3', 4, {1}, {}, {3}, 1, "12")}},
      {"unknown bet types are dropped", {jra('0', 9, {1}, {2}, {}, 1), jra('0', 0, {1}, {2}, {}, 1)}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(mergedJra(c.in), c.out) << c.name;
}

// Local lines use other type numbers than JRA lines: 5 is 馬連 here but ワイド there. The two-leg types
// become method '1' with the partners in the second list, not the third; three-leg bets become '6'
// and collect in leg 3 as on the JRA side.
TEST(TohyoKaime, LocalMergeTable) {
  struct Case {
    const char* name;
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  // In the case beyond horse 16, 4-17 does not join 4-6 although axis and amount agree. It is
  // still accepted and rewritten, on a line of its own.
  const Case cases[] = {
      {"馬連 4-6 and 4-8 collect in leg 2",
       {nar(5, '0', {4}, {6}, {}, 1), nar(5, '0', {4}, {8}, {}, 1)},
       {nar(5, '1', {4}, {6, 8}, {}, 1)}},
      {"枠単 and 馬単 rewrite the same way",
       {nar(4, '0', {2}, {3}, {}, 1), nar(6, '0', {2}, {3}, {}, 1), nar(6, '0', {2}, {5}, {}, 1)},
       {nar(4, '1', {2}, {3}, {}, 1), nar(6, '1', {2}, {3, 5}, {}, 1)}},
      {"ワイド at another amount",
       {nar(7, '0', {1}, {2}, {}, 1), nar(7, '0', {1}, {3}, {}, 2)},
       {nar(7, '1', {1}, {2}, {}, 1), nar(7, '1', {1}, {3}, {}, 2)}},
      {"３連単 1-2-3 and 1-2-4",
       {nar(9, '0', {1}, {2}, {3}, 1), nar(9, '0', {1}, {2}, {4}, 1)},
       {nar(9, '6', {1}, {2}, {3, 4}, 1)}},
      {"３連複 1-2-3 and 1-3-4",
       {nar(8, '0', {1}, {2}, {3}, 1), nar(8, '0', {1}, {3}, {4}, 1)},
       {nar(8, '6', {1}, {2}, {3}, 1), nar(8, '6', {1}, {3}, {4}, 1)}},
      {"単勝 never merges",
       {nar(1, '0', {3}, {}, {}, 1), nar(1, '0', {4}, {}, {}, 1)},
       {nar(1, '0', {3}, {}, {}, 1), nar(1, '0', {4}, {}, {}, 1)}},
      {"a horse beyond 16 is not searched",
       {nar(5, '0', {4}, {6}, {}, 1), nar(5, '0', {4}, {17}, {}, 1)},
       {nar(5, '1', {4}, {6}, {}, 1), nar(5, '1', {4}, {17}, {}, 1)}},
      {"unknown bet types are dropped", {nar(0, '0', {1}, {2}, {}, 1)}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(mergedNar(c.in), c.out) << c.name;
}

TEST(TohyoKaime, AddMatomeResults) {
  TTohyoKaime t;
  // Two slots are enough for the next three adds: 単勝 1 takes the first, 馬連 1-2 the second, and 1-3
  // joins the second.
  t.SetMatomeCount(2);
  EXPECT_EQ(t.AddMatomeJRA(jra('0', 1, {1}, {}, {}, 1)), rc::Ok);
  EXPECT_EQ(t.AddMatomeJRA(jra('0', 4, {1}, {2}, {}, 1)), rc::Ok);
  EXPECT_EQ(t.AddMatomeJRA(jra('0', 4, {1}, {3}, {}, 1)), rc::Ok);       // merges: no slot needed
  EXPECT_EQ(t.AddMatomeJRA(jra('0', 1, {2}, {}, {}, 1)), rc::ListFull);  // full slots: not stored
  // The merged line already holds horse 3, so this repeat would need a slot of its own and there
  // is none left.
  EXPECT_EQ(t.AddMatomeJRA(jra('0', 4, {1}, {3}, {}, 1)), rc::ListFull);
  // With the slots full, a bad type or length still gives Invalid and not ListFull, so a caller
  // can tell a bad line from a lack of room.
  EXPECT_EQ(t.AddMatomeJRA(jra('0', 9, {1}, {3}, {}, 1)), rc::Invalid);
  EXPECT_EQ(t.AddMatomeJRA(jra('0', 1, {1}, {}, {}, 1).substr(0, 71)), rc::Invalid);
  EXPECT_EQ(t.AddMatomeJRA(""), rc::Invalid);
  EXPECT_EQ(t.AddMatomeNAR(jra('0', 1, {1}, {}, {}, 1)), rc::Invalid);  // a JRA line is too short
  // The refused lines left no trace: both slots hold what they held after the third add.
  EXPECT_EQ(t.MatomeLines(), (std::vector<std::string>{jra('0', 1, {1}, {}, {}, 1), jra('3', 4, {1}, {}, {2, 3}, 1)}));

  TTohyoKaime none;
  EXPECT_EQ(none.AddMatomeNAR(nar(5, '0', {4}, {6}, {}, 1)), rc::ListFull);  // no slots set
  // A negative count is taken as no slots at all.
  none.SetMatomeCount(-3);
  EXPECT_TRUE(none.Matome.empty());
}

TEST(TohyoKaime, ClearKeepsTheMergedLinesAndSetMatomeCountEmptiesThem) {
  auto t = std::make_unique<TTohyoKaime>();
  t->SetMatomeCount(5);
  t->AddMatomeJRA(jra('0', 4, {1}, {2}, {}, 1));
  ASSERT_EQ(t->AddKaime(Kakeshiki::Umaren, 1, 2, 0, twrt::Yen(100), 3.5), rc::Ok);
  t->Clear();
  EXPECT_EQ(t->Count, 0);
  EXPECT_EQ(t->Kaime[0].Kakeshiki, Kakeshiki::None);
  // Five slots exist but one line comes back, so MatomeLines leaves out the unused ones.
  EXPECT_EQ(t->MatomeLines().size(), 1u);
  t->SetMatomeCount(3);
  // Setting the count drops the merged line and leaves exactly three empty slots, not the five
  // from before.
  EXPECT_EQ(t->Matome, (std::vector<std::string>{"", "", ""}));
}

// AddKaime adds the amount and the hit rate to the totals, while the expected value needs its own
// AddKitaichi call. That multiplies hit rate by odds and weights the result by the amount: 4.5 x
// 20.0 = 90 for 1250 yen and 20.0 x 6.5 = 130 for 300 yen give 151500, and divided by 1550 yen the
// average is about 97.7.
TEST(TohyoKaime, TicketsAndTotals) {
  auto t = std::make_unique<TTohyoKaime>();
  t->Clear();
  ASSERT_EQ(t->AddKaime(Kakeshiki::Umatan, 3, 12, 0, twrt::Yen(1250), 4.5), rc::Ok);
  ASSERT_EQ(t->AddKaime(Kakeshiki::Tansho, 7, 0, 0, twrt::Yen(300), 20.0), rc::Ok);
  t->AddKitaichi(twrt::Yen(1250), 4.5, 20.0);  // expected value 90 %
  t->AddKitaichi(twrt::Yen(300), 20.0, 6.5);   // expected value 130 %
  EXPECT_EQ(t->Count, 2);
  EXPECT_EQ(t->Kaime[0].Kakeshiki, Kakeshiki::Umatan);
  EXPECT_EQ(t->Kaime[0].Uma2, 12);
  // Kosu counts whole units of 100 yen: 1250 yen gives 12, and the remaining 50 yen stay in
  // Kingaku only.
  EXPECT_EQ(t->Kaime[0].Kosu, 12);
  EXPECT_EQ(t->Kaime[0].Kingaku.value, 1250);
  EXPECT_EQ(t->GokeiKingaku.value, 1550);
  EXPECT_DOUBLE_EQ(t->TekichuRitsuGokei, 24.5);
  EXPECT_DOUBLE_EQ(t->KitaichiGokei, 1250 * 90.0 + 300 * 130.0);
  EXPECT_DOUBLE_EQ(t->KitaichiHeikin(), (1250 * 90.0 + 300 * 130.0) / 1550);
  t->AddKitaichi(twrt::Yen(100), 0, 50.0);  // hit rate 0 adds nothing
  EXPECT_DOUBLE_EQ(t->KitaichiGokei, 1250 * 90.0 + 300 * 130.0);

  t->Clear();
  // With no money in the list the average is 0; a plain division would give NaN here and fail this
  // comparison.
  EXPECT_EQ(t->KitaichiHeikin(), 0);
  EXPECT_EQ(t->TekichuRitsuGokei, 0);
  EXPECT_EQ(t->KitaichiGokei, 0);
}

TEST(TohyoKaime, BadTicketsAndAFullListChangeNothing) {
  auto t = std::make_unique<TTohyoKaime>();
  t->Clear();
  EXPECT_EQ(t->AddKaime(Kakeshiki::None, 1, 0, 0, twrt::Yen(100), 1), rc::Invalid);
  EXPECT_EQ(t->AddKaime(Kakeshiki::Tansho, 1, 0, 0, twrt::Yen(-100), 1), rc::Invalid);
  // NaN has to be refused before it is added: a single one would turn TekichuRitsuGokei into NaN,
  // and it would stay so through all later additions.
  EXPECT_EQ(t->AddKaime(Kakeshiki::Tansho, 1, 0, 0, twrt::Yen(100), std::numeric_limits<double>::quiet_NaN()),
            rc::Invalid);
  EXPECT_EQ(t->Count, 0);
  // Identical tickets are fine here because AddKaime does not merge; each one takes its own entry.
  for (int i = 0; i < kTohyoKaimeCapacity; ++i)
    ASSERT_EQ(t->AddKaime(Kakeshiki::Wide, 1, 2, 0, twrt::Yen(100), 0.5), rc::Ok);
  EXPECT_EQ(t->AddKaime(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(100), 10), rc::ListFull);
  EXPECT_EQ(t->Count, kTohyoKaimeCapacity);
  EXPECT_EQ(t->GokeiKingaku.value, 100 * kTohyoKaimeCapacity);
  EXPECT_DOUBLE_EQ(t->TekichuRitsuGokei, 0.5 * kTohyoKaimeCapacity);
  // The array has one entry more than the capacity. It must stay empty even when the list is full,
  // so the refused ticket may not be written there before the check.
  EXPECT_EQ(t->Kaime[kTohyoKaimeCapacity].Kakeshiki, Kakeshiki::None);
}

TEST(TohyoKaime, ManyLinesFillEveryJraSlot) {
  // 2,700 distinct 単勝-like lines fill the slots; the next one is refused without harm.
  std::vector<std::string> lines;
  // Each race gives 18 x 13 = 234 lines, so eleven races give 2574 and race 12 supplies the other
  // 127. The size test stands in all three loops, since a break would leave only the innermost
  // one.
  for (int race = 1; race <= 12 && lines.size() < 2701; ++race)
    for (int h = 1; h <= 18 && lines.size() < 2701; ++h)
      for (int units = 1; units <= 13 && lines.size() < 2701; ++units) {
        // Room for two digits and the terminator, which is enough for races 01 to 12.
        char r[3];
        std::snprintf(r, sizeof r, "%.2d", race);
        lines.push_back(jra('0', 2, {h}, {}, {}, units, r));
      }
  TTohyoKaime t;
  t.SetMatomeCount(2700);
  // Type 2 never merges, so each line uses up a slot. The loop stops one short and keeps the last
  // line for the refusal below.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) ASSERT_EQ(t.AddMatomeJRA(lines[i]), rc::Ok);
  EXPECT_EQ(t.AddMatomeJRA(lines.back()), rc::ListFull);
  EXPECT_EQ(t.MatomeLines().size(), 2700u);
}

TEST(TohyoKaime, ClearEmptiesEveryEntryFilledSinceTheLastClear) {
  // No Clear comes first here, so this also shows that a new object can take tickets at once.
  auto t = std::make_unique<TTohyoKaime>();
  auto isEmpty = [](const _TohyoKaimeWork& e) {
    return e.Kakeshiki == Kakeshiki::None && e.Uma1 == 0 && e.Uma2 == 0 && e.Uma3 == 0 && e.Kosu == 0 &&
           e.Kingaku == twrt::Yen{};
  };
  // Forty entries are filled, then only one after the Clear. If the first Clear missed any, the
  // second has a count of 1 to go by and the scan at the end would find the leftovers.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(t->AddKaime(Kakeshiki::Sanrentan, 1, 2, 3, twrt::Yen(200), 0.5), rc::Ok);
  t->Clear();
  ASSERT_EQ(t->AddKaime(Kakeshiki::Tansho, 7, 0, 0, twrt::Yen(100), 10), rc::Ok);
  t->Clear();
  // Entries written directly behind a count set by hand are emptied as well.
  t->Count = 2;
  t->Kaime[0] = {Kakeshiki::Umaren, 1, 2, 0, 1, twrt::Yen(100)};
  t->Kaime[1] = {Kakeshiki::Umaren, 8, 7, 0, 1, twrt::Yen(100)};
  t->Clear();
  // The scan runs over the whole array, including entries that no call here has touched.
  for (const _TohyoKaimeWork& e : t->Kaime) ASSERT_TRUE(isEmpty(e));
  EXPECT_EQ(t->Count, 0);
  EXPECT_EQ(t->GokeiKingaku, twrt::Yen{});
}
