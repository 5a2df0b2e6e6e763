#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/DateTime.h"

// Builders of JV-Data records for tests and generated link folders. Each builds a record of its
// kind's exact length (CR LF included): blanks everywhere, the kind at 1-2, CR LF at the end, and
// every position the program reads settable. Numbers are written zero-padded, texts in CP932 padded
// with blanks. Positions are 1-based byte positions of the published JV-Data layout.
//
// This file needs nothing of the test framework: the link-folder generator (tools/jvgen) builds
// its records with it too.
namespace twrt::test::jv {

class Record {
 public:
  Record(std::string_view kind, std::size_t length);

  // Bytes as they are at `pos`; std::out_of_range when they would reach the CR LF.
  Record& raw(std::size_t pos, std::string_view bytes);
  // `value` zero-padded to `len` digits; std::invalid_argument when negative or wider.
  Record& num(std::size_t pos, std::size_t len, int64_t value);
  // UTF-8 text in CP932, padded with blanks to `len` bytes; std::invalid_argument when it is wider
  // or has a character CP932 lacks.
  Record& text(std::size_t pos, std::size_t len, std::string_view utf8);
  // A name: CP932, padded with full-width spaces (a half-width blank fills an odd last byte).
  Record& name(std::size_t pos, std::size_t len, std::string_view utf8);
  // `len` blanks.
  Record& blank(std::size_t pos, std::size_t len);
  // Numbers one after the other from `pos`, each zero-padded to its width: {{2, 7}, {4, 35}}.
  Record& digits(std::size_t pos, std::initializer_list<std::pair<std::size_t, int64_t>> fields);

  const std::string& bytes() const { return buf_; }
  operator const std::string&() const { return buf_; }
  operator std::string_view() const { return buf_; }
  std::size_t size() const { return buf_.size(); }

 protected:
  std::string buf_;
};

// The header every kind starts with: data kind (3), creation date (4-11), race date (12-19),
// racecourse (20-21), meeting number (22-23), day number (24-25), race number (26-27).
template <class Self>
class Headed : public Record {
 public:
  using Record::Record;

  Self& dataKubun(char c) { return put(3, std::string_view(&c, 1)); }
  Self& makeDate(const Date& d) { return put(4, fmt::ymd(d)); }
  // Eight characters as they are ("00000000", blanks, a broken date).
  Self& makeDateText(std::string_view eight) { return put(4, eight); }
  Self& raceDate(const Date& d) { return put(12, fmt::ymd(d)); }
  Self& raceDateText(std::string_view eight) { return put(12, eight); }
  Self& jo(std::string_view code) { return put(20, code); }
  Self& kaiji(int n) { return putNum(22, 2, n); }
  Self& nichiji(int n) { return putNum(24, 2, n); }
  Self& raceNo(int n) { return putNum(26, 2, n); }
  Self& raceNoText(std::string_view two) { return put(26, two); }
  // The race id at once.
  Self& race(const Date& d, std::string_view joCode, int no) { return raceDate(d).jo(joCode).raceNo(no); }

 protected:
  Self& put(std::size_t pos, std::string_view bytes) {
    raw(pos, bytes);
    return static_cast<Self&>(*this);
  }
  Self& putNum(std::size_t pos, std::size_t len, int64_t v) {
    num(pos, len, v);
    return static_cast<Self&>(*this);
  }
  Self& putText(std::size_t pos, std::size_t len, std::string_view utf8) {
    text(pos, len, utf8);
    return static_cast<Self&>(*this);
  }
};

// レース詳細 (RA), 1272 bytes.
class RA : public Headed<RA> {
 public:
  RA();
  RA& grade(char c) { return put(615, std::string_view(&c, 1)); }
  RA& shubetsu(int code) { return putNum(617, 2, code); }
  RA& kigo(std::string_view three) { return put(619, three); }
  RA& juryo(int code) { return putNum(622, 1, code); }
  RA& joken(int code) { return putNum(635, 3, code); }  // 競走条件コード 最若年条件
  RA& kyori(int metres) { return putNum(698, 4, metres); }
  RA& track(int code) { return putNum(706, 2, code); }
  RA& course(std::string_view two) { return putText(710, 2, two); }
  RA& hassoJikoku(int hour, int minute);
  RA& toroku(int n) { return putNum(882, 2, n); }
  RA& shusso(int n) { return putNum(884, 2, n); }
  RA& tenko(int code) { return putNum(888, 1, code); }
  RA& shibaBaba(int code) { return putNum(889, 1, code); }
  RA& dirtBaba(int code) { return putNum(890, 1, code); }
  // Characters as they are at a single-digit field (e.g. a blank going code).
  RA& at(std::size_t pos, std::string_view bytes) { return put(pos, bytes); }
};

// 馬毎レース情報 (SE), 555 bytes.
class SE : public Headed<SE> {
 public:
  SE();
  SE& waku(int n) { return putNum(28, 1, n); }
  SE& umaban(int n) { return putNum(29, 2, n); }
  SE& kettoNo(int64_t n) { return putNum(31, 10, n); }
  SE& bamei(std::string_view utf8);  // 36 bytes, full-width padding
  SE& kishuCode(int code) { return putNum(297, 5, code); }
  SE& ijoKubun(int code) { return putNum(332, 1, code); }
  SE& nyusenJuni(int n) { return putNum(333, 2, n); }
  SE& chakujun(int n) { return putNum(335, 2, n); }
  SE& at(std::size_t pos, std::string_view bytes) { return put(pos, bytes); }
};

// Bet types of the payout record in its own order (the sixth is a reserved block).
enum class HRBet { Tansho, Fukusho, Wakuren, Umaren, Wide, Reserved, Umatan, Sanrenpuku, Sanrentan };

// 払戻 (HR), 719 bytes. Flags: 不成立 (32-40), 特払 (41-49), 返還 (50-58), one digit per bet type in
// HRBet order; refund tables per horse (59-86), frame (87-94) and same-frame pair (95-102).
class HR : public Headed<HR> {
 public:
  HR();
  HR& toroku(int n) { return putNum(28, 2, n); }
  HR& shusso(int n) { return putNum(30, 2, n); }
  HR& fuseiritsu(HRBet b, int flag) { return putNum(32 + static_cast<int>(b), 1, flag); }
  HR& tokubarai(HRBet b, int flag) { return putNum(41 + static_cast<int>(b), 1, flag); }
  HR& henkan(HRBet b, int flag) { return putNum(50 + static_cast<int>(b), 1, flag); }
  HR& henkanUma(int horse, int flag) { return putNum(58 + checked(horse, 28), 1, flag); }
  HR& henkanWaku(int frame, int flag) { return putNum(86 + checked(frame, 8), 1, flag); }
  HR& henkanDowaku(int frame, int flag) { return putNum(94 + checked(frame, 8), 1, flag); }
  // Every flag and refund position set to '0' (as real records hold them).
  HR& zeroFlags();
  // Payout entry n (1-based) of a bet type: the numbers of the combination (two digits each), the
  // payout in yen per 100 yen and the popularity.
  HR& pay(HRBet b, int n, std::initializer_list<int> numbers, int64_t yen, int ninki);
  // Entry layout of a bet type.
  struct PayLayout {
    std::size_t first, count, comboLen, ninkiLen;
    std::size_t step() const { return comboLen + 9 + ninkiLen; }
  };
  static PayLayout layout(HRBet b);

 private:
  static std::size_t checked(int n, int max);
};

// ---- real-time records ----

// The announcement time 発表月日時分 (MMDDhhmm) of a real-time record at `pos`.
template <class Self>
class Announced : public Headed<Self> {
 public:
  Announced(std::string_view kind, std::size_t length, std::size_t happyoPos)
      : Headed<Self>(kind, length), happyoPos_(happyoPos) {}
  Self& happyo(int month, int day, int hour, int minute) {
    this->digits(happyoPos_, {{2, month}, {2, day}, {2, hour}, {2, minute}});
    return static_cast<Self&>(*this);
  }

 private:
  std::size_t happyoPos_;
};

// 天候馬場状態 (WE), 42 bytes: no race number; announcement 26-33, kind of change 34 (1 initial,
// 2 weather, 3 going), weather 35, turf going 36, dirt going 37, the state before 38-40.
class WE : public Announced<WE> {
 public:
  WE() : Announced("WE", 42, 26) {}
  WE& henko(int kind) { return putNum(34, 1, kind); }
  WE& tenko(int code) { return putNum(35, 1, code); }
  WE& baba(int turf, int dirt) { return digits2(36, turf, dirt); }
  // The going characters as they are (ban'ei moisture in hexadecimal, "32" for 5.0).
  WE& babaText(std::string_view two) { return put(36, two); }
  WE& before(int tenko, int turf, int dirt) {
    digits(38, {{1, tenko}, {1, turf}, {1, dirt}});
    return *this;
  }

 private:
  WE& digits2(std::size_t pos, int a, int b) {
    digits(pos, {{1, a}, {1, b}});
    return *this;
  }
};

// 出走取消・競走除外 (AV), 78 bytes: the data kind says which (1 取消, 2 除外); announcement 28-35,
// horse 36-37, name 38-73, reason 74-76.
class AV : public Announced<AV> {
 public:
  AV() : Announced("AV", 78, 28) {}
  AV& umaban(int n) { return putNum(36, 2, n); }
  AV& bamei(std::string_view utf8) {
    name(38, 36, utf8);
    return *this;
  }
  AV& jiyu(int code) { return putNum(74, 3, code); }
};

// 騎手変更 (JC), 161 bytes: announcement 28-35, horse 36-37, name 38-73; after the change: weight
// 74-76, jockey code 77-81, name 82-115, apprentice mark 116; before: 117-159 likewise.
class JC : public Announced<JC> {
 public:
  JC() : Announced("JC", 161, 28) {}
  JC& umaban(int n) { return putNum(36, 2, n); }
  JC& bamei(std::string_view utf8) {
    name(38, 36, utf8);
    return *this;
  }
  JC& after(int futan, int kishuCode, std::string_view kishuName) { return side(74, futan, kishuCode, kishuName); }
  JC& before(int futan, int kishuCode, std::string_view kishuName) { return side(117, futan, kishuCode, kishuName); }

 private:
  JC& side(std::size_t pos, int futan, int kishuCode, std::string_view kishuName) {
    digits(pos, {{3, futan}, {5, kishuCode}});
    name(pos + 8, 34, kishuName);
    return putNum(pos + 42, 1, 0);
  }
};

// 馬体重 (WH), 847 bytes: announcement 28-35, 18 entries of 45 from 36 (horse 2, name 36, weight 3,
// sign 1, change 3).
class WH : public Announced<WH> {
 public:
  WH() : Announced("WH", 847, 28) {}
  // Entry `slot` (1-18); a negative change is written with "-".
  WH& entry(int slot, int umaban, std::string_view bamei, int weight, int change);
};

// 発走時刻変更 (TC), 45 bytes: announcement 28-35, new post time 36-39, the one before 40-43.
class TC : public Announced<TC> {
 public:
  TC() : Announced("TC", 45, 28) {}
  TC& after(int hour, int minute) {
    digits(36, {{2, hour}, {2, minute}});
    return *this;
  }
  TC& before(int hour, int minute) {
    digits(40, {{2, hour}, {2, minute}});
    return *this;
  }
};

// コース変更 (CC), 50 bytes: announcement 28-35, new distance 36-39 and track 40-41, the ones before
// 42-45 and 46-47, reason 48.
class CC : public Announced<CC> {
 public:
  CC() : Announced("CC", 50, 28) {}
  CC& after(int kyori, int track) {
    digits(36, {{4, kyori}, {2, track}});
    return *this;
  }
  CC& before(int kyori, int track) {
    digits(42, {{4, kyori}, {2, track}});
    return *this;
  }
  CC& jiyu(int code) { return putNum(48, 1, code); }
};

// ---- odds records ----

// The odds header after the race id: announcement time 月日時分 (28-35), registered (36-37) and
// running (38-39) horses.
template <class Self>
class OddsHeaded : public Headed<Self> {
 public:
  using Headed<Self>::Headed;
  Self& happyo(int month, int day, int hour, int minute) {
    this->digits(28, {{2, month}, {2, day}, {2, hour}, {2, minute}});
    return static_cast<Self&>(*this);
  }
  Self& happyoText(std::string_view eight) { return this->put(28, eight); }
  Self& toroku(int n) { return this->putNum(36, 2, n); }
  Self& shusso(int n) { return this->putNum(38, 2, n); }
};

// An odds record with one table: sale flag (40), `Count` entries of `Width` bytes from 41, then the
// vote total (11 digits).
template <class Self, std::size_t Length, std::size_t Width, std::size_t Count>
class TableOdds : public OddsHeaded<Self> {
 public:
  static constexpr std::size_t kFirst = 41, kWidth = Width, kCount = Count;
  static constexpr std::size_t kHyosu = kFirst + Width * Count;

  TableOdds() : OddsHeaded<Self>(Self::kKind, Length) {}
  Self& hatsubai(int flag) { return this->putNum(40, 1, flag); }
  Self& hyosu(int64_t total) { return this->putNum(kHyosu, 11, total); }
  // The bytes of entry `slot` (1-based) as they are ("----" odds and the like).
  Self& entryText(int slot, std::string_view raw) { return this->put(entryPos(slot), raw); }
  static std::size_t entryPos(int slot) {
    if (slot < 1 || static_cast<std::size_t>(slot) > Count)
      throw std::out_of_range("odds entry " + std::to_string(slot));
    return kFirst + (static_cast<std::size_t>(slot) - 1) * Width;
  }

 protected:
  Self& entryDigits(int slot, std::initializer_list<std::pair<std::size_t, int64_t>> fields) {
    this->digits(entryPos(slot), fields);
    return static_cast<Self&>(*this);
  }
};

// Slots of the combinations in the canonical order of the entry tables (horses 1 to 18, frames 1 to 8).
int pairSlot(int i, int j);                  // i < j: 153 slots
int orderedPairSlot(int i, int j);           // i != j: 306 slots
int tripleSlot(int i, int j, int k);         // i < j < k: 816 slots
int orderedTripleSlot(int i, int j, int k);  // distinct: 4896 slots
int wakurenSlot(int a, int b);               // a <= b: 36 slots
int wakutanSlot(int a, int b);               // first and second frame, the same twice too: 64 slots

// 単勝・複勝・枠連 (O1), 962 bytes: sale flags 40-42, 複勝 places paid (43); 28 単勝 entries of 8 from
// 44 (horse, odds 4, popularity 2); 28 複勝 entries of 12 from 268 (horse, lower 4, upper 4,
// popularity 2); 36 枠連 entries of 9 from 604 (frames 1 + 1, odds 5, popularity 2); vote totals of
// 11 digits at 928, 939 and 950.
class O1 : public OddsHeaded<O1> {
 public:
  O1();
  O1& hatsubai(int tansho, int fukusho, int wakuren) {
    digits(40, {{1, tansho}, {1, fukusho}, {1, wakuren}});
    return *this;
  }
  O1& fukushoChakubaraiKey(int places) { return putNum(43, 1, places); }
  O1& tansho(int umaban, int odds, int ninki);  // entry = horse number
  O1& fukusho(int umaban, int lo, int hi, int ninki);
  O1& wakuren(int a, int b, int odds, int ninki);
  O1& tanshoText(int umaban, std::string_view raw) { return put(44 + slot(umaban, 28) * 8, raw); }
  O1& fukushoText(int umaban, std::string_view raw) { return put(268 + slot(umaban, 28) * 12, raw); }
  O1& hyosuTansho(int64_t n) { return putNum(928, 11, n); }
  O1& hyosuFukusho(int64_t n) { return putNum(939, 11, n); }
  O1& hyosuWakuren(int64_t n) { return putNum(950, 11, n); }

 private:
  static std::size_t slot(int n, int count);
};

// 馬連 (O2), 2042 bytes: 153 entries of 13 (horses 2 + 2, odds 6, popularity 3).
class O2 : public TableOdds<O2, 2042, 13, 153> {
 public:
  static constexpr const char* kKind = "O2";
  O2& entry(int i, int j, int odds, int ninki) {
    return entryDigits(pairSlot(i, j), {{2, i}, {2, j}, {6, odds}, {3, ninki}});
  }
};

// ワイド (O3), 2654 bytes: 153 entries of 17 (horses 2 + 2, lower 5, upper 5, popularity 3).
class O3 : public TableOdds<O3, 2654, 17, 153> {
 public:
  static constexpr const char* kKind = "O3";
  O3& entry(int i, int j, int lo, int hi, int ninki) {
    return entryDigits(pairSlot(i, j), {{2, i}, {2, j}, {5, lo}, {5, hi}, {3, ninki}});
  }
};

// 馬単 (O4), 4031 bytes: 306 entries of 13 (first 2, second 2, odds 6, popularity 3).
class O4 : public TableOdds<O4, 4031, 13, 306> {
 public:
  static constexpr const char* kKind = "O4";
  O4& entry(int i, int j, int odds, int ninki) {
    return entryDigits(orderedPairSlot(i, j), {{2, i}, {2, j}, {6, odds}, {3, ninki}});
  }
};

// ３連複 (O5), 12293 bytes: 816 entries of 15 (horses 2 + 2 + 2, odds 6, popularity 3).
class O5 : public TableOdds<O5, 12293, 15, 816> {
 public:
  static constexpr const char* kKind = "O5";
  O5& entry(int i, int j, int k, int odds, int ninki) {
    return entryDigits(tripleSlot(i, j, k), {{2, i}, {2, j}, {2, k}, {6, odds}, {3, ninki}});
  }
};

// ３連単 (O6), 83285 bytes: 4896 entries of 17 (first, second, third 2 each, odds 7, popularity 4).
class O6 : public TableOdds<O6, 83285, 17, 4896> {
 public:
  static constexpr const char* kKind = "O6";
  O6& entry(int i, int j, int k, int odds, int ninki) {
    return entryDigits(orderedTripleSlot(i, j, k), {{2, i}, {2, j}, {2, k}, {7, odds}, {4, ninki}});
  }
};

// ---- local records ----

// 枠単 (OA, local racing), 693 bytes: 64 entries of 10 (first frame 1, second frame 1, odds 5,
// popularity 3) in frame order 1>1, 1>2, ... 8>8.
class OA : public TableOdds<OA, 693, 10, 64> {
 public:
  static constexpr const char* kKind = "OA";
  OA& entry(int a, int b, int odds, int ninki) {
    return entryDigits(wakutanSlot(a, b), {{1, a}, {1, b}, {5, odds}, {3, ninki}});
  }
};

// WF (local racing), 7215 bytes, kept whole in TU.DAT: data kind, creation date and race date
// (12-19) of the header; then from 22 five legs of racecourse 2, meeting 2, day 2 and race 2, and
// the sale total (11 digits) at 68.
class WF : public Headed<WF> {
 public:
  WF() : Headed("WF", 7215) {}
  WF& leg(int n, std::string_view jo, int kaiji, int nichiji, int raceNo) {
    if (n < 1 || n > 5) throw std::out_of_range("WF leg " + std::to_string(n));
    const std::size_t at = 22 + static_cast<std::size_t>(n - 1) * 8;
    raw(at, jo);
    digits(at + 2, {{2, kaiji}, {2, nichiji}, {2, raceNo}});
    return *this;
  }
  WF& hatsubai(int64_t total) { return putNum(68, 11, total); }
};

}  // namespace twrt::test::jv
