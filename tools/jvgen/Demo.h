#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

#include "JVGen.h"
#include "platform/DataLink.h"

// The demo set-up of a new user: demo link folders for the JRA and local links and a demo service folder
// for the JRA betting library, each made and set only where nothing is set. A folder that is set, by its
// environment variable or in the data-link settings file, is never replaced, also while it is missing.
namespace twrt::jvgen {

enum class DemoOutcome {
  Made,     // nothing was set (or the demo folder that is set was gone): the demo folder was laid out and set
  Renewed,  // the demo folder is the one set and there: its real-time day was renewed (links) or it was kept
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

// The demo folder of one link (`days` before today, varied; today, or for the JRA the next race day, served
// as real-time data). Says on `out` what it did.
DemoOutcome makeDemoLink(LinkKind kind, uint64_t seed, int days, std::ostream& out);
// The demo service folder of the JRA betting library: one account of 100,000 yen (10,000 yen a deposit) with
// the codes of the README; an account file already there keeps its balance. Says on `out` what it did.
DemoOutcome makeDemoService(std::ostream& out);

}  // namespace twrt::jvgen
