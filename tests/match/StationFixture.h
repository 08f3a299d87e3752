#pragma once
// The shipped station, loaded once per test binary, for tests that move figures by the shared
// movement rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sim/AssetsDir.h"
#include "sim/Station.h"

namespace matchtest {

inline const skarvel::sim::Station& TheStation() {
  static const skarvel::sim::Station station = [] {
    std::ifstream in(skarvel::sim::AssetsDir() / "station.json");
    std::stringstream text;
    text << in.rdbuf();
    skarvel::sim::StationLoad load = skarvel::sim::Station::Parse(text.str());
    if (!load.station) {
      ADD_FAILURE() << "station: " << load.error;
      std::abort();
    }
    return std::move(*load.station);
  }();
  return station;
}

}  // namespace matchtest
