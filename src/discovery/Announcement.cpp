/*
 * Turns an announcement into a compact datagram and back, with the same field checks in both
 * directions, so what Write produces Read accepts. Write checks everything before it touches the
 * buffer. Read walks the bytes front to back, testing each length before using it, and stops at
 * the first problem with a fixed text as the reason.
 */
#include "discovery/Announcement.h"

#include <algorithm>
#include <cstring>

namespace discovery {

namespace {

bool CodeChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }

// Returns null when the fields are good. Passing also means that players and seats fit the one
// byte each that Write gives them, since 0 <= players <= seats <= 16.
const char* CheckFields(std::uint16_t port, int players, int seats) {
  if (port == 0) return "router port 0";
  if (seats < 1 || seats > Announcement::kMaxSeats || players < 0 || players > seats) {
    return "player count out of range";
  }
  return nullptr;
}

}  // namespace

bool Announcement::ValidCode(std::string_view code) {
  return !code.empty() && code.size() <= kMaxCodeLength &&
         std::all_of(code.begin(), code.end(), CodeChar);
}

bool Announcement::ValidName(std::string_view name) {
  return name.size() <= kMaxNameLength && std::all_of(name.begin(), name.end(), Printable);
}

std::size_t Announcement::Write(Bytes& out) const {
  // These checks also bound the writes below: the longest code and name give 9 + 1 + 16 + 1 + 24 =
  // 51 bytes, exactly the size of the buffer.
  if (CheckFields(routerPort, players, seats) != nullptr || !ValidCode(roomCode) ||
      !ValidName(name)) {
    return 0;
  }
  std::size_t n = 0;
  for (const std::uint8_t b : kMagic) out[n++] = b;
  out[n++] = kVersion;
  out[n++] = static_cast<std::uint8_t>(routerPort >> 8);
  out[n++] = static_cast<std::uint8_t>(routerPort & 0xFF);
  out[n++] = static_cast<std::uint8_t>(players);
  out[n++] = static_cast<std::uint8_t>(seats);
  out[n++] = static_cast<std::uint8_t>(roomCode.size());
  std::memcpy(out.data() + n, roomCode.data(), roomCode.size());
  n += roomCode.size();
  out[n++] = static_cast<std::uint8_t>(name.size());
  std::memcpy(out.data() + n, name.data(), name.size());
  n += name.size();
  return n;
}

std::optional<Announcement> Announcement::Read(std::span<const std::uint8_t> bytes,
                                               const char** reason) {
  const auto fail = [reason](const char* why) -> std::optional<Announcement> {
    if (reason != nullptr) *reason = why;
    return std::nullopt;
  };
  // From here on the nine header bytes and the code length can be read without further size
  // checks.
  if (bytes.size() < kMinSize) return fail("too short");
  if (bytes.size() > kMaxSize) return fail("too long");
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return fail("wrong magic");
  if (bytes[4] != kVersion) return fail("unsupported version");
  Announcement a;
  // High byte first: 0x1F, 0x90 becomes 0x1F90 = 8080.
  a.routerPort = static_cast<std::uint16_t>((bytes[5] << 8) | bytes[6]);
  a.players = bytes[7];
  a.seats = bytes[8];
  if (const char* why = CheckFields(a.routerPort, a.players, a.seats)) return fail(why);
  std::size_t at = kHeaderSize;
  const std::size_t codeLength = bytes[at++];
  // The extra 1 keeps room for the name length byte read after the code. In a 12-byte datagram
  // `at` is 10 here, so a code length of 1 just fits (10 + 1 + 1 = 12) and 2 is refused.
  if (codeLength == 0 || codeLength > kMaxCodeLength || at + codeLength + 1 > bytes.size()) {
    return fail("room code length out of range");
  }
  a.roomCode.assign(reinterpret_cast<const char*>(bytes.data() + at), codeLength);
  at += codeLength;
  if (!ValidCode(a.roomCode)) return fail("room code not letters and digits");
  const std::size_t nameLength = bytes[at++];
  if (nameLength > kMaxNameLength || at + nameLength > bytes.size()) {
    return fail("name length out of range");
  }
  a.name.assign(reinterpret_cast<const char*>(bytes.data() + at), nameLength);
  at += nameLength;
  if (!ValidName(a.name)) return fail("name not printable");
  // An exact fit is required, so a datagram with trailing bytes is refused rather than read in
  // part.
  if (at != bytes.size()) return fail("bytes after the name");
  return a;
}

}  // namespace discovery
