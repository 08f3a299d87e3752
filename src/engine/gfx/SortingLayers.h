#pragma once
// Named sorting layers in drawing order (first drawn first). "Default" always exists at 0.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SortingLayers {
 public:
  // Appends a layer above the existing ones (or returns the existing one's index).
  static int Add(std::string_view name);
  static int IndexOf(std::string_view name);  // 0 ("Default") when unknown
  static const std::vector<std::string>& Names();
};

}  // namespace engine
