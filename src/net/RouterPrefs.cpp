/*
 * Keeps preferences in one in-memory map shared by the whole process, each value being either an
 * int or a string. Reading a key as the type it does not hold gives the fallback, without
 * conversion.
 */
#include "net/RouterPrefs.h"

#include <map>
#include <variant>

namespace net {
namespace {

// std::less<> lets find and contains take a string_view without building a std::string.
std::map<std::string, std::variant<int, std::string>, std::less<>>& Store() {
  static std::map<std::string, std::variant<int, std::string>, std::less<>> store;
  return store;
}

}  // namespace

int RouterPrefs::GetInt(std::string_view key, int fallback) {
  const auto it = Store().find(key);
  if (it == Store().end() || !std::holds_alternative<int>(it->second)) return fallback;
  return std::get<int>(it->second);
}

// Replaces the type along with the value, so a key that held a string reads as an int from here
// on.
void RouterPrefs::SetInt(std::string_view key, int value) {
  Store().insert_or_assign(std::string(key), value);
}

std::string RouterPrefs::GetString(std::string_view key, std::string_view fallback) {
  const auto it = Store().find(key);
  if (it == Store().end() || !std::holds_alternative<std::string>(it->second)) {
    return std::string(fallback);
  }
  return std::get<std::string>(it->second);
}

void RouterPrefs::SetString(std::string_view key, std::string_view value) {
  Store().insert_or_assign(std::string(key), std::string(value));
}

bool RouterPrefs::HasKey(std::string_view key) { return Store().contains(key); }

void RouterPrefs::DeleteAll() { Store().clear(); }

}  // namespace net
