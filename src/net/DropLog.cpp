#include "net/DropLog.h"

#include <bit>
#include <cstdio>
#include <map>

namespace net {
namespace {

struct State {
  std::map<std::string, std::uint64_t, std::less<>> counts;
  DropLog::Sink sink;
};

State& Get() {
  static State state;
  return state;
}

void Write(std::string_view line) {
  State& s = Get();
  if (s.sink) {
    s.sink(line);
  } else {
    std::fprintf(stderr, "[router] %.*s\n", static_cast<int>(line.size()), line.data());
  }
}

}  // namespace

void DropLog::Drop(std::string_view reason) {
  State& s = Get();
  auto it = s.counts.find(reason);
  if (it == s.counts.end()) it = s.counts.emplace(std::string(reason), 0).first;
  const std::uint64_t n = ++it->second;
  if (std::has_single_bit(n)) {
    Write("dropped: " + std::string(reason) + " (" + std::to_string(n) + " so far)");
  }
}

void DropLog::Info(std::string_view line) { Write(line); }

std::uint64_t DropLog::Count(std::string_view reason) {
  const State& s = Get();
  const auto it = s.counts.find(reason);
  return it == s.counts.end() ? 0 : it->second;
}

void DropLog::SetSink(Sink sink) { Get().sink = std::move(sink); }

void DropLog::ResetCounts() { Get().counts.clear(); }

}  // namespace net
