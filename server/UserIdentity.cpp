/*
 * Packs a user's ID, name and room code into a connect token's fixed-size user data and unpacks
 * them again. Encode does not validate; Decode does, running the three Valid checks on what it
 * read, so a caller gets a well-formed identity or none.
 */
#include "server/UserIdentity.h"

#include <algorithm>
#include <cctype>

namespace server {
namespace {

bool AllOf(std::string_view text, bool (*allowed)(char)) {
  return std::all_of(text.begin(), text.end(), allowed);
}
bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsCodeSymbol(char c) {
  return c != 0 && UserIdentity::kRoomCodeAlphabet.find(c) != std::string_view::npos;
}
bool IsIdChar(char c) { return IsAlnum(c) || c == '-'; }

}  // namespace

bool UserIdentity::ValidName(std::string_view name) {
  return !name.empty() && name.size() <= 12 && AllOf(name, IsAlnum);
}

bool UserIdentity::ValidRoomCode(std::string_view code) {
  return code.size() == kRoomCodeLength && AllOf(code, IsCodeSymbol);
}

bool UserIdentity::ValidId(std::string_view id) {
  return !id.empty() && id.size() <= kMaxIdBytes && AllOf(id, IsIdChar);
}

// Three fields take at most 3 × 81 = 243 bytes. Cutting at 80 cannot turn a bad field into a good
// one: 80 still exceeds the limits of 64, 12 and 6, so Decode refuses it.
netcode::UserData UserIdentity::Encode() const {
  netcode::UserData data{};
  std::size_t at = 0;
  for (const std::string* field : {&id, &name, &roomCode}) {
    const std::size_t size = std::min<std::size_t>(field->size(), 80);
    data[at++] = static_cast<std::uint8_t>(size);
    std::copy_n(field->begin(), size, data.begin() + static_cast<std::ptrdiff_t>(at));
    at += size;
  }
  return data;
}

std::optional<UserIdentity> UserIdentity::Decode(const netcode::UserData& data) {
  UserIdentity identity;
  std::size_t at = 0;
  for (std::string* field : {&identity.id, &identity.name, &identity.roomCode}) {
    const std::size_t size = data[at++];
    // Checked before the copy, since the length byte can claim up to 255.
    if (size > 80 || at + size > data.size()) {
      return std::nullopt;
    }
    field->assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                  data.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  if (!ValidId(identity.id) || !ValidName(identity.name) || !ValidRoomCode(identity.roomCode)) {
    return std::nullopt;
  }
  return identity;
}

}  // namespace server
