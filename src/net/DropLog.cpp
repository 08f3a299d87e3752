/*
 * Passes the router connection's drops to one shared log, created on first use and given steady
 * time.
 */
#include "net/DropLog.h"

#include "engine/Log.h"
#include "util/DropLog.h"

namespace net {
namespace {

Utils::DropLog& Log() {
  static Utils::DropLog log = [] {
    Utils::DropLog made("router", 5.0);
    made.SetSink([](std::string_view line) {
      // A string_view need not end in a null, so its length limits the print.
      engine::Log::Warning("%.*s", static_cast<int>(line.size()), line.data());
    });
    return made;
  }();
  return log;
}

}  // namespace

void DropLog::Drop(std::string_view reason) { Log().Drop(reason, Utils::DropLog::SteadySeconds()); }

std::uint64_t DropLog::Count(std::string_view reason) { return Log().Count(reason); }

void DropLog::ResetCounts() { Log().Reset(); }

}  // namespace net
