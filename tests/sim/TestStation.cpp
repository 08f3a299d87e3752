/*
 * Loads the built station file and the configuration for the tests, each on first use and once per
 * process, held in function-local statics. TestStation() parses what StationText() read, and both
 * files are found through Assets().
 */
#include "TestStation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sim/AssetsDir.h"

namespace skarvel::sim::test {

namespace {

std::filesystem::path Assets() {
  const std::filesystem::path dir = AssetsDir();
  if (dir.empty()) {
    // ADD_FAILURE only records the message; the abort is needed because no usable value could be
    // returned.
    ADD_FAILURE() << "no built assets folder found (set SKARVEL_ASSETS)";
    std::abort();
  }
  return dir;
}

}  // namespace

const std::string& StationText() {
  static const std::string text = [] {
    std::ifstream in(Assets() / "station.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

const Station& TestStation() {
  static const Station station = [] {
    StationLoad load = Station::Parse(StationText());
    if (!load.station) {
      ADD_FAILURE() << load.error;
      std::abort();
    }
    return std::move(*load.station);
  }();
  return station;
}

const GameConfig& TestConfig() {
  static const GameConfig config = [] {
    GameConfigLoad load = GameConfig::Load(Assets() / "Configs");
    if (!load.config) {
      ADD_FAILURE() << load.error;
      std::abort();
    }
    return std::move(*load.config);
  }();
  return config;
}

}  // namespace skarvel::sim::test
