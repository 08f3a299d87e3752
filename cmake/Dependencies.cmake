# Every outside library the project links, found once here. The bootstrap script installs them
# from Debian packages; the names in the comments are those packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(FlatBuffers REQUIRED)                 # flatbuffers-compiler, libflatbuffers-dev
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)   # libsodium-dev
find_package(Boost 1.74 REQUIRED COMPONENTS system) # libboost-dev (Beast, Asio)
find_package(OpenSSL REQUIRED)                     # libssl-dev
find_package(box2d REQUIRED)                       # libbox2d-dev
find_package(SDL2 REQUIRED)                        # libsdl2-dev
find_package(SDL2_ttf REQUIRED)                    # libsdl2-ttf-dev
find_package(SDL2_mixer REQUIRED)                  # libsdl2-mixer-dev
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)  # libfontconfig-dev
find_package(CLI11 REQUIRED)                       # libcli11-dev
find_package(nlohmann_json REQUIRED)               # nlohmann-json3-dev
if(SKARVEL_TESTS)
  find_package(GTest REQUIRED)                     # libgtest-dev, libgmock-dev
  include(GoogleTest)
endif()
if(SKARVEL_BENCH)
  find_package(benchmark REQUIRED)                 # libbenchmark-dev
endif()

set(SKARVEL_FLATC $<TARGET_FILE:flatbuffers::flatc>)
