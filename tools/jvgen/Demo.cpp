/*
 * Lays out sample data-link and betting-service folders and stores them as the folders in use when
 * none is set. Both makers first pass the current setting to keepSetFolder, which ends the run for
 * a folder of the user's own; after that they write their files and store the setting near the
 * end. The link maker writes the past race days and then the current ones from one seed, so a
 * later run builds the same races for the same dates.
 */
#include "Demo.h"

#include <cstdlib>
#include <optional>
#include <ostream>

#include "JVGen.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/FileDataLink.h"
#include "platform/FileIpatLibrary.h"

namespace twrt::jvgen {

namespace {

// The demo betting account (also in the README).
const IpatCodes kDemoCodes{"DEMO2024", "12345678", "1234", "5678"};

void sayMissing(std::ostream& out, const char* what, const FolderSetting& s) {
  out << what << " folder " << s.folder << " is missing (set " << (s.fromVariable ? "by " : "in ") << s.source()
      << "); it stays set and no demo folder is made\n";
}

// A folder set to another than the demo folder stays as it is, also while it is missing.
std::optional<DemoOutcome> keepSetFolder(std::ostream& out, const char* name, const FolderSetting& current,
                                         const std::string& folder) {
  // Nothing set and the demo folder itself both give nullopt, which tells the caller to go on. The
  // paths are compared as text, so the demo folder spelled another way, say with a trailing slash,
  // counts as the user's own.
  if (current.folder.empty() || current.folder == folder) return std::nullopt;
  if (!paths::isFolder(current.folder)) {
    sayMissing(out, name, current);
    return DemoOutcome::Missing;
  }
  out << name << " folder in use: " << current.folder << "\n";
  return DemoOutcome::InUse;
}

}  // namespace

void reportFolder(std::ostream& out, const std::string& folder, const FolderStats& s) {
  out << folder << ": " << s.raceDays << " race days, " << s.races << " races, " << s.files << " files, " << s.records
      << " records, " << s.bytes << " bytes; last file " << s.lastTimestamp << "\n";
}

std::string demoDataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  // A variable that is set but empty counts as unset, here and for HOME below; without HOME the
  // path is relative to the working directory.
  if (data && *data) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/turfwright";
}

std::string demoLinkFolder(LinkKind kind) {
  return demoDataFolder() + (kind == LinkKind::JVLink ? "/jvlink-demo" : "/nvlink-demo");
}

std::string demoServiceFolder() { return demoDataFolder() + "/jrabet-demo"; }

int demoDays(LinkKind kind) { return kind == LinkKind::NVLink ? 28 : 56; }

std::vector<Date> demoRealtimeDays(LinkKind kind, const Date& today) {
  const Date tomorrow = today.addDays(1);
  if (kind == LinkKind::NVLink) return {today, tomorrow};
  std::vector<Date> days;
  // A Friday gives the Saturday, a Saturday both days, a Sunday that day alone. From Monday to
  // Thursday neither day fits and the fallback below keeps the list from being empty.
  for (const Date& d : {today, tomorrow})
    if (nextRaceDay(d) == d) days.push_back(d);
  if (days.empty()) days.push_back(nextRaceDay(today));
  return days;
}

DemoOutcome makeDemoLink(LinkKind kind, uint64_t seed, int days, std::ostream& out) {
  const bool local = kind == LinkKind::NVLink;
  const char* name = local ? "local link" : "JRA link";
  const FolderSetting current = linkFolderSetting(kind);
  const std::string folder = demoLinkFolder(kind);
  const std::vector<Date> live = demoRealtimeDays(kind, today());
  // The demo folder itself, once set, is the tool's own: renewed when there, laid out again when gone.
  if (const auto kept = keepSetFolder(out, name, current, folder)) return *kept;
  const bool renew = !current.folder.empty() && paths::isFolder(folder);
  if (!renew) {
    GenOptions options;
    options.varied = true;
    options.local = local;
    // The past days end yesterday: with 56 days the first is today minus 56 and the last today
    // minus 1, so they do not overlap the real-time days.
    reportFolder(out, folder, writeLinkFolder(folder, today().addDays(-days), days, seed, options));
  }
  FolderStats realtime;
  for (const Date& d : live) realtime += writeRealtimeDay(folder, d, seed, true, local);
  reportFolder(out, folder + " (real-time)", realtime);
  if (local && !paths::exists(paths::join(folder, "accounts.ini"))) {
    using A = DemoLinkAccount;
    writeLinkAccount(folder, A::kSection, A::kLoginId, A::kPassword, A::kCode, A::kBalance, A::kDeposit);
    out << name << " betting account " << A::kLoginId << " made in " << folder << "/accounts.ini\n";
  }
  // Stored after the files, so that an exception while writing leaves nothing set and the next run
  // starts over.
  if (!renew && current.folder.empty()) storeLinkFolder(kind, folder);
  out << name << (renew ? " folder " : " folder set to ") << folder << "; real-time days";
  for (const Date& d : live) out << " " << fmt::ymd(d);
  out << "\n";
  return renew ? DemoOutcome::Renewed : DemoOutcome::Made;
}

DemoOutcome makeDemoService(std::ostream& out) {
  const char* name = "JRA betting service";
  const FolderSetting current = ipatServiceFolderSetting();
  const std::string folder = demoServiceFolder();
  if (const auto kept = keepSetFolder(out, name, current, folder)) return *kept;
  // Nothing in this folder depends on the date, so a Renewed outcome writes no file here.
  if (!current.folder.empty() && paths::isFolder(folder)) {
    out << name << " folder in use: " << folder << "\n";
    return DemoOutcome::Renewed;
  }
  if (!paths::exists(paths::join(folder, "accounts.ini")))
    writeIpatServiceAccount(folder, "demo", kDemoCodes, 100000, 10000);
  if (current.folder.empty()) storeIpatServiceFolder(folder);
  out << name << " folder set to " << folder << "\n";
  return DemoOutcome::Made;
}

}  // namespace twrt::jvgen
