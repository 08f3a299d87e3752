// The one drop log: every drop counted by reason, lines rate-limited on the owner's clock, output
// to the log's own sink or the process-wide one.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "util/DropLog.h"

namespace Utils {
namespace {

struct Captured {
  std::vector<std::string> lines;
  DropLog::Sink Sink() {
    // The lambda keeps a pointer to this object, so a Captured must outlive any log that can still
    // write to it. Each line is copied into a std::string because a string_view does not own its
    // text.
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

TEST(DropLog, FoldsDropsBetweenLinesAndNamesTheLatestReason) {
  struct Case {
    const char* name;
    std::vector<double> times;  // one drop of "junk" at each
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a burst inside one interval writes one line",
       {10.0, 10.5, 14.9},
       {"room: dropped 1 input(s) (1 in all), last: junk"}},
      {"the drop that ends an interval carries the folded ones",
       {10.0, 11.0, 12.0, 15.0},
       {"room: dropped 1 input(s) (1 in all), last: junk",
        "room: dropped 3 input(s) (4 in all), last: junk"}},
      {"a clock that goes back writes nothing until it catches up",
       {10.0, 2.0, 14.0, 15.0},
       {"room: dropped 1 input(s) (1 in all), last: junk",
        "room: dropped 3 input(s) (4 in all), last: junk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Captured out;
    DropLog log("room", 5.0);
    log.SetSink(out.Sink());
    // With an interval of 5.0, the drop at 10.0 writes, 11.0 and 12.0 are folded, and 15.0,
    // exactly one interval later, writes again and reports all three.
    for (double t : c.times) log.Drop("junk", t);
    EXPECT_EQ(out.lines, c.lines);
    EXPECT_EQ(log.Total(), c.times.size());
  }
}

TEST(DropLog, CountsByReasonTextAndKeepsTheTotalPastTheReasonTable) {
  std::vector<std::string> many;  // reasons must outlive the log that counts them
  // "bad envelope" takes a place in the table before these are dropped, so the last of them are
  // certain to find it full.
  for (std::size_t i = 0; i < DropLog::kMaxReasons + 5; ++i)
    many.push_back("r" + std::to_string(i));
  DropLog log("router");
  log.SetSink({});  // silenced: counts continue
  // The same text at another address: a lookup by pointer would count the two drops separately.
  const std::string copy = "bad envelope";
  log.Drop("bad envelope", 0.0);
  log.Drop(copy, 0.1);
  EXPECT_EQ(log.Count("bad envelope"), 2u) << "reasons compare by text, not by pointer";
  for (const std::string& reason : many) log.Drop(reason, 1.0);
  EXPECT_EQ(log.Total(), 2u + many.size());
  EXPECT_EQ(log.Count("r0"), 1u);
  EXPECT_EQ(log.Count(many.back()), 0u) << "past the table only the total counts";
  log.Reset();
  EXPECT_EQ(log.Total(), 0u);
  EXPECT_EQ(log.Count("bad envelope"), 0u);
}

TEST(DropLog, LogsWithoutASinkOfTheirOwnShareTheProcessSink) {
  Captured process;
  DropLog::SetProcessSink(process.Sink());
  Captured own;
  DropLog a("a");
  DropLog b("b");
  b.SetSink(own.Sink());
  a.Drop("x", 0.0);
  b.Drop("y", 0.0);
  b.UseProcessSink();
  // Time 5.0 is far enough from the drop at 0.0 for a second line. Its "2 in all" shows that
  // changing the sink keeps the counts.
  b.Drop("z", 5.0);
  DropLog::SetProcessSink({});
  a.Drop("silenced", 10.0);
  // The sink set first points into the local `process`, so it must not stay installed after this
  // test returns.
  DropLog::SetProcessSink([](std::string_view) {});
  EXPECT_EQ(process.lines, (std::vector<std::string>{"a: dropped 1 input(s) (1 in all), last: x",
                                                     "b: dropped 1 input(s) (2 in all), last: z"}));
  EXPECT_EQ(own.lines, (std::vector<std::string>{"b: dropped 1 input(s) (1 in all), last: y"}));
  EXPECT_EQ(a.Total(), 2u);
}

TEST(LockedDropLog, CountsEveryDropFromSeveralThreads) {
  DropLog::SetProcessSink([](std::string_view) {});
  LockedDropLog log("WebSocket server", 10.0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log] {
      for (int i = 0; i < 1000; ++i) log.Drop("text message");
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Read after the joins: 4 threads times 1000 drops. A lost update would leave either count below
  // 4000.
  EXPECT_EQ(log.Total(), 4000u);
  EXPECT_EQ(log.Count("text message"), 4000u);
}

}  // namespace
}  // namespace Utils
