#include "net/DropLog.h"

#include <bit>
#include <map>
#include <string>

#include "engine/Log.h"

namespace net {
namespace {

std::map<std::string, std::uint64_t, std::less<>>& Counts() {
  static std::map<std::string, std::uint64_t, std::less<>> counts;
  return counts;
}

}  // namespace

void DropLog::Drop(std::string_view reason) {
  auto& counts = Counts();
  auto it = counts.find(reason);
  if (it == counts.end()) it = counts.emplace(std::string(reason), 0).first;
  const std::uint64_t n = ++it->second;
  if (std::has_single_bit(n)) {
    engine::Log::Warning("router: dropped %.*s (%llu so far)", static_cast<int>(reason.size()),
                         reason.data(), static_cast<unsigned long long>(n));
  }
}

std::uint64_t DropLog::Count(std::string_view reason) {
  const auto& counts = Counts();
  const auto it = counts.find(reason);
  return it == counts.end() ? 0 : it->second;
}

void DropLog::ResetCounts() { Counts().clear(); }

}  // namespace net
