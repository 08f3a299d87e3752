/*
 * Stores and looks up a material's named values in two separate maps, so one name can hold both a
 * float and a colour.
 */
#include "engine/gfx/Material.h"

#include <cmath>

namespace engine {

// A NaN or infinite value is dropped and the previous one stays.
void Material::SetFloat(std::string_view p, float v) {
  if (!std::isfinite(v)) return;
  auto it = floats_.find(p);
  if (it == floats_.end()) {
    floats_.emplace(std::string(p), v);
  } else {
    it->second = v;
  }
}

float Material::GetFloat(std::string_view p) const {
  const auto it = floats_.find(p);
  return it == floats_.end() ? 0.0f : it->second;
}

void Material::SetColor(std::string_view p, Color v) {
  auto it = colors_.find(p);
  if (it == colors_.end()) {
    colors_.emplace(std::string(p), v);
  } else {
    it->second = v;
  }
}

Color Material::GetColor(std::string_view p) const {
  const auto it = colors_.find(p);
  return it == colors_.end() ? Color::Clear() : it->second;
}

// Tells a stored 0 or clear colour from a missing name, which the getters cannot.
bool Material::HasProperty(std::string_view p) const {
  return floats_.find(p) != floats_.end() || colors_.find(p) != colors_.end();
}

}  // namespace engine
