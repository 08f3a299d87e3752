#pragma once

#include <string>
#include <string_view>

namespace net {

// The stored preferences the router connection and the account manager read and write.
class RouterPrefs {
 public:
  static int GetInt(std::string_view key, int fallback);
  static void SetInt(std::string_view key, int value);
  static std::string GetString(std::string_view key, std::string_view fallback);
  static void SetString(std::string_view key, std::string_view value);
  static bool HasKey(std::string_view key);
  static void DeleteAll();
};

}  // namespace net
