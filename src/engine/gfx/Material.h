#pragma once
// Named float and colour properties read by the drawing, shared by every renderer that uses the
// material (changing one changes all of them). Honoured names:
//   "_OutlineColor" + "_Thickness"  an outline of that colour around the shape, thickness in
//                                    output pixels (0..64); none when the thickness is 0
//   "_Tilt"                          0..1, the outline's strength (multiplies its alpha)
//   "_EffectAmount"                  0..1 toward grey scale
// Unknown names are kept and readable but change nothing.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Math.h"

namespace engine {

class Material {
 public:
  explicit Material(std::string name = "Material") : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  void SetFloat(std::string_view property, float value);
  float GetFloat(std::string_view property) const;  // 0 when missing
  void SetColor(std::string_view property, Color value);
  Color GetColor(std::string_view property) const;  // transparent black when missing
  bool HasProperty(std::string_view property) const;

 private:
  std::string name_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Color, std::less<>> colors_;
};

}  // namespace engine
