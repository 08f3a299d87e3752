/*
 * Turns each drop reason into a short fixed text; the views refer to string literals and need no
 * storage from the caller.
 */
#include "netcode/DropLog.h"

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
    // Count gets no text of its own and shares the fallback below with values that match no case.
    case DropReason::Count:
      break;
  }
  return "?";
}

}  // namespace netcode
