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
// --demo makes the demo link folders for a new user: when no folder is set for the JRA link, the eight
// weeks before today, varied, go into $XDG_DATA_HOME/turfwright/jvlink-demo (default ~/.local/share/...),
// and the JRA link is pointed at it. Its race days among today and tomorrow (from Monday to Thursday the
// next Saturday) are its real-time days; a later --demo on the demo folder makes the real-time days of
// that later day. The local link likewise gets the four weeks before today in nvlink-demo, today and
// tomorrow its real-time days, and one betting account (see Demo.h) when it has none.
//
// --ipat-demo makes the demo service folder of the JRA betting library when none is set:
// $XDG_DATA_HOME/turfwright/jrabet-demo with one account (100,000 yen, 10,000 yen a deposit), and points
// the library at it.
//
// A folder set by its environment variable or in datalink.ini is never replaced, also while it is missing
// (the tool then says so and still exits 0); see Demo.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "Demo.h"
#include "JVGen.h"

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
        jvgen::makeDemoService(std::cout);
        return 0;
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
      for (LinkKind kind : {LinkKind::JVLink, LinkKind::NVLink})
        jvgen::makeDemoLink(kind, seed, jvgen::demoDays(kind), std::cout);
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
    jvgen::reportFolder(std::cout, out, jvgen::writeLinkFolder(out, *start, static_cast<int>(*days), seed, options));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "jvgen: " << e.what() << "\n";
    return 1;
  }
}
