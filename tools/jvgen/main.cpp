// jvgen: writes a JRA or local-racing link folder of generated race data.
//
//   jvgen --out DIR --from YYYYMMDD --days N [--seed S] [--varied] [--realtime YYYYMMDD] [--local]
//   jvgen --demo [--seed S]
//   jvgen --ipat-demo
//
// --varied makes the races as varied as real ones and delivers each week in the data kinds of its
// life; --realtime serves that race day as real-time data; --local writes a local-racing folder
// (see GenOptions in JVGen.h).
//
// --demo makes the demo link folders for a new user: when the JRA link has no folder yet (or its
// folder is gone), the eight weeks before today, varied, go into $XDG_DATA_HOME/turfwright/jvlink-demo
// (default ~/.local/share/...), and the JRA link is pointed at it. Today, or the next race day, is
// its real-time day; a later --demo on the demo folder makes the real-time day of that later day.
// The local link likewise gets the four weeks before today in nvlink-demo, today its real-time day.
// A link folder of the user's own is left as it is.
//
// --ipat-demo makes the demo service folder of the JRA betting library when it has none (no TWRT_JRABET_DIR,
// and no stored folder that exists): $XDG_DATA_HOME/turfwright/jrabet-demo with one account (the codes of
// kDemoCodes, 100,000 yen, 10,000 yen a deposit), and points the library at it. An account file already
// there keeps its balance.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "JVGen.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DataLink.h"
#include "platform/FileDataLink.h"
#include "platform/FileIpatLibrary.h"

using namespace twrt;

namespace {

int usage() {
  std::cerr << "usage: jvgen --out DIR --from YYYYMMDD --days N [--seed S] [--varied] [--realtime YYYYMMDD] "
               "[--local]\n"
               "       jvgen --demo [--seed S]\n"
               "       jvgen --ipat-demo\n";
  return 2;
}

std::optional<uint64_t> number(const std::string& s) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

std::string dataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data && *data) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/turfwright";
}

std::string demoFolder(LinkKind kind) {
  return dataFolder() + (kind == LinkKind::JVLink ? "/jvlink-demo" : "/nvlink-demo");
}

// The demo betting account (also in the README).
const IpatCodes kDemoCodes{"DEMO2024", "12345678", "1234", "5678"};

int ipatDemo() {
  if (const char* env = std::getenv("TWRT_JRABET_DIR"); env && *env) {
    std::cout << "JRA betting service folder in use: " << env << "\n";
    return 0;
  }
  const std::string current = ipatServiceFolder();
  if (!current.empty() && paths::isFolder(current)) {
    std::cout << "JRA betting service folder in use: " << current << "\n";
    return 0;
  }
  const std::string folder = dataFolder() + "/jrabet-demo";
  if (!paths::exists(paths::join(folder, "accounts.ini")))
    writeIpatServiceAccount(folder, "demo", kDemoCodes, 100000, 10000);
  storeIpatServiceFolder(folder);
  std::cout << "JRA betting service folder set to " << folder << "\n";
  return 0;
}

void report(const std::string& out, const jvgen::FolderStats& s) {
  std::cout << out << ": " << s.raceDays << " race days, " << s.races << " races, " << s.files << " files, "
            << s.records << " records, " << s.bytes << " bytes; last file " << s.lastTimestamp << "\n";
}

// The demo folder of one link: made and set when the link has no folder, its real-time day renewed
// when the link is on it, left alone when the link has a folder of the user's own.
void makeDemo(LinkKind kind, uint64_t seed) {
  const bool local = kind == LinkKind::NVLink;
  const char* name = local ? "local" : "JRA";
  const std::string current = linkFolder(kind);
  const std::string folder = demoFolder(kind);
  const Date live = local ? today() : jvgen::nextRaceDay(today());
  if (!current.empty() && paths::isFolder(current)) {
    if (current == folder) {
      report(folder, jvgen::writeRealtimeDay(folder, live, seed, true, local));
      std::cout << "real-time day " << fmt::ymd(live) << "\n";
    } else {
      std::cout << name << " link folder in use: " << current << "\n";
    }
    return;
  }
  jvgen::GenOptions options;
  options.varied = true;
  options.realtimeDay = live;
  options.local = local;
  const int days = local ? 28 : 56;
  report(folder, jvgen::writeLinkFolder(folder, today().addDays(-days), days, seed, options));
  storeLinkFolder(kind, folder);
  std::cout << name << " link folder set to " << folder << "; real-time day " << fmt::ymd(live) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, from, realtime;
  bool varied = false, local = false;
  std::optional<uint64_t> days;
  uint64_t seed = 1;
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--ipat-demo") {
      if (argc != 2) return usage();
      try {
        return ipatDemo();
      } catch (const std::exception& e) {
        std::cerr << "jvgen: " << e.what() << "\n";
        return 1;
      }
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--varied") {
      varied = true;
    } else if (a == "--local") {
      local = true;
    } else if (a == "--out" || a == "--from" || a == "--days" || a == "--seed" || a == "--realtime") {
      auto v = value();
      if (!v) return usage();
      if (a == "--out") out = *v;
      if (a == "--from") from = *v;
      if (a == "--realtime") realtime = *v;
      if (a == "--days" && !(days = number(*v))) return usage();
      if (a == "--seed") {
        auto s = number(*v);
        if (!s) return usage();
        seed = *s;
      }
    } else {
      return usage();
    }
  }
  try {
    if (demo) {
      if (!out.empty() || !from.empty() || days || varied || local || !realtime.empty()) return usage();
      makeDemo(LinkKind::JVLink, seed);
      makeDemo(LinkKind::NVLink, seed);
      return 0;
    }
    const auto start = parse::ymd(from);
    if (out.empty() || !start || !days || *days > 36600) return usage();
    jvgen::GenOptions options;
    options.varied = varied;
    options.local = local;
    if (!realtime.empty()) {
      options.realtimeDay = parse::ymd(realtime);
      if (!options.realtimeDay) return usage();
    }
    report(out, jvgen::writeLinkFolder(out, *start, static_cast<int>(*days), seed, options));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "jvgen: " << e.what() << "\n";
    return 1;
  }
}
