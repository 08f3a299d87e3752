// Drops are all counted, but a flood of them yields at most one log line a second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netcode/DropLog.h"

namespace netcode {
namespace {

TEST(DropLog, CountsEveryDropAndLogsAtMostOnceASecond) {
  DropLog log("netcode test");
  std::vector<std::string> lines;
  log.SetSink([&](std::string_view line) { lines.emplace_back(line); });
  for (int i = 0; i < 1000; ++i) log.Drop(DropReason::BadTag, 10.0 + i * 0.001);  // 10.0..10.999
  log.Drop(DropReason::Replayed, 11.0);
  EXPECT_EQ(log.Dropped(DropReason::BadTag), 1000u);
  EXPECT_EQ(log.Dropped(DropReason::Replayed), 1u);
  EXPECT_EQ(log.TotalDropped(), 1001u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "netcode test: dropped 1 datagram(s) (1 in all), last: bad tag");
  EXPECT_EQ(lines[1], "netcode test: dropped 1000 datagram(s) (1001 in all), last: replayed");
}

}  // namespace
}  // namespace netcode
