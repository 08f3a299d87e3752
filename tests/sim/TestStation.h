// The shipped station and configuration, loaded once for all tests of this folder.
#pragma once

#include <string>

#include "sim/GameConfig.h"
#include "sim/Station.h"

namespace skarvel::sim::test {

// The built station file's text (<assets>/station.json).
const std::string& StationText();
// The shipped station; the calling test fails if it does not load.
const Station& TestStation();
const GameConfig& TestConfig();

}  // namespace skarvel::sim::test
