#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "JVGen.h"
#include "platform/DataLink.h"
#include "platform/DateTime.h"

// The demo set-up of a new user: demo link folders for the JRA and local links and a demo service folder
// for the JRA betting library, each made and set only where nothing is set. A folder that is set, by its
// environment variable or in the data-link settings file, is never replaced, also while it is missing.
namespace twrt::jvgen {

enum class DemoOutcome {
  Made,     // nothing was set (or the demo folder that is set was gone): the demo folder was laid out and set
  Renewed,  // the demo folder is the one set and there: its real-time days were renewed (links) or it was kept
  InUse,    // a folder of the user's own is set and there: left alone
  Missing,  // a folder of the user's own is set but missing: left as set, nothing laid out
};

// One line on what was written into `folder`.
void reportFolder(std::ostream& out, const std::string& folder, const FolderStats& stats);

// $XDG_DATA_HOME/turfwright (default ~/.local/share/turfwright), where the demo folders go.
std::string demoDataFolder();
// jvlink-demo, nvlink-demo, jrabet-demo under demoDataFolder().
std::string demoLinkFolder(LinkKind kind);
std::string demoServiceFolder();

// Days of a new demo link folder: the eight weeks (JRA) or four weeks (local) before today.
int demoDays(LinkKind kind);

// The days a demo link serves as real-time data, in date order: its race days among `today` and the day after
// (the days the automatic mode offers): for local racing both, for the JRA those that are a Saturday or a
// Sunday, and from Monday to Thursday the next Saturday.
std::vector<Date> demoRealtimeDays(LinkKind kind, const Date& today);

// The betting account of the local demo folder (also in the README): 100,000 yen, 10,000 yen a deposit.
struct DemoLinkAccount {
  static constexpr const char* kSection = "demo";
  static constexpr const char* kLoginId = "demo2024";
  static constexpr const char* kPassword = "demopass";
  static constexpr const char* kCode = "1234";
  static constexpr int64_t kBalance = 100000;
  static constexpr int64_t kDeposit = 10000;
};

// The demo folder of one link (`days` before today, varied; the real-time days of demoRealtimeDays). The local
// demo folder gets the account of DemoLinkAccount when it has no accounts.ini. Says on `out` what it did.
DemoOutcome makeDemoLink(LinkKind kind, uint64_t seed, int days, std::ostream& out);
// The demo service folder of the JRA betting library: one account of 100,000 yen (10,000 yen a deposit) with
// the codes of the README; an account file already there keeps its balance. Says on `out` what it did.
DemoOutcome makeDemoService(std::ostream& out);

}  // namespace twrt::jvgen
