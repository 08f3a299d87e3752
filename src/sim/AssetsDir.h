// Where the built data files live: the station file and Configs/TasksConfig.bin,
// Configs/SabotagesConfig.bin.
#pragma once

#include <filesystem>

namespace skarvel::sim {

// The assets folder, in this order: the environment variable SKARVEL_ASSETS when set and
// not empty; the installed assets below the program's prefix (<prefix>/bin/skarvel reads
// <prefix>/share/skarvel/assets); a folder "assets" holding Configs/TasksConfig.bin beside the
// running program or up to three folders above it (a build tree keeps programs in sub-folders); the
// build tree this library was built in. Empty when none of them holds the files.
std::filesystem::path AssetsDir();

}  // namespace skarvel::sim
