#include "netcode/DropLog.h"

#include <cstdio>
#include <string>

namespace netcode {

std::string_view ToString(DropReason reason) {
  switch (reason) {
    case DropReason::TooSmall:
      return "too small";
    case DropReason::UnknownType:
      return "unknown type";
    case DropReason::TypeNotAllowed:
      return "type not allowed";
    case DropReason::BadSequenceBytes:
      return "bad sequence bytes";
    case DropReason::Replayed:
      return "replayed";
    case DropReason::BadTag:
      return "bad tag";
    case DropReason::BadBodySize:
      return "bad body size";
    case DropReason::BadRequest:
      return "bad connection request";
    case DropReason::UnknownSender:
      return "unknown sender";
    case DropReason::Unexpected:
      return "unexpected in this state";
    case DropReason::Rejected:
      return "rejected";
    case DropReason::QueueFull:
      return "queue full";
    case DropReason::Count:
      break;
  }
  return "?";
}

DropLog::DropLog(const char* owner)
    : owner_(owner), sink_([](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
      }) {}

void DropLog::Drop(DropReason reason, double time) {
  ++counts_[static_cast<std::size_t>(reason)];
  ++total_;
  ++sinceLastLine_;
  if (time - lastLineTime_ < 1.0 || !sink_) return;
  std::string line = std::string(owner_) + ": dropped " + std::to_string(sinceLastLine_) +
                     " datagram(s), last: " + std::string(ToString(reason));
  lastLineTime_ = time;
  sinceLastLine_ = 0;
  sink_(line);
}

}  // namespace netcode
