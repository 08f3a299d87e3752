# How a folder becomes a target.
#
#   src/<m>/      -> library skarvel_<m> from every .cpp below it (main.cpp excluded)
#   server/       -> library skarvel_server, the same way
#   tests/<m>/    -> test executable test_<m>, its cases registered with CTest
#   bench/<name>.cpp -> benchmark executable bench_<name>
#
# Adding a source file needs no CMake edit (the globs re-run on build); a new folder or a new
# dependency is one line in src/CMakeLists.txt.
#
# Include roots: a module sees only its own headers and those of the modules it depends on.
# Each module's folder is staged as <build>/include/<m>/<m> (a link to the folder), and the target
# gets <build>/include/<m> as its include root, so headers keep the form "match/World.h" while
# "net/UDPManager.h" is not found from a module that does not link skarvel_net. The roots travel
# with the DEPS lines (PUBLIC), so a module also sees what its dependencies' headers include.

set(SKARVEL_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough)
# GCC 12's -Wrestrict misreads libstdc++'s own std::string concatenation once inlined at -O2
# ("..." + std::to_string(n) "may overlap up to 9223372036854775813 bytes"), so optimised builds
# would stop on correct code. The warning stays on where the optimiser does not inline it (Debug,
# the sanitized test build) and with other compilers.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND SKARVEL_WARNINGS $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()

if(SKARVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  # Sanitizer reports need file, line and function, which line tables give; full debug info of
  # every template instance (variables, types) costs compile and link time and is rarely read here.
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  add_link_options(-fsanitize=address,undefined)
endif()

# Facts about the build (version, build type), readable by every target: its own root holds
# nothing else.
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildInfo.h.in
               ${CMAKE_BINARY_DIR}/buildinfo/BuildInfo.h @ONLY)

function(skarvel_target_defaults target)
  target_compile_options(${target} PRIVATE ${SKARVEL_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/buildinfo)
endfunction()

# skarvel_include_root(<name> <folder> <out-var>): stages <folder> as <build>/include/<name>/<name>
# and returns the root <build>/include/<name> in <out-var>.
function(skarvel_include_root name folder out)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  set(link ${root}/${name})
  file(MAKE_DIRECTORY ${root})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} target)
    if(NOT target STREQUAL folder)
      file(REMOVE ${link})
    endif()
  endif()
  if(NOT EXISTS ${link})
    file(CREATE_LINK ${folder} ${link} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# skarvel_module(<name> [DIR folder] [EXCLUDE_FROM_ALL] [DEPS targets...]): the library
# skarvel_<name> from every .cpp below <folder> (default: the folder <name> next to the calling
# CMakeLists.txt), with that folder as its only own include root.
function(skarvel_module name)
  cmake_parse_arguments(M "EXCLUDE_FROM_ALL" "DIR" "DEPS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endif()
  set(exclude)
  if(M_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(root)
  if(IS_DIRECTORY ${M_DIR})
    skarvel_include_root(${name} ${M_DIR} root)
  endif()
  if(sources)
    add_library(skarvel_${name} STATIC ${exclude} ${sources})
    skarvel_target_defaults(skarvel_${name})
    set(scope PUBLIC)
  else()
    add_library(skarvel_${name} INTERFACE ${exclude})
    set(scope INTERFACE)
  endif()
  if(root)
    target_include_directories(skarvel_${name} ${scope} ${root})
  endif()
  target_link_libraries(skarvel_${name} ${scope} ${M_DEPS})
endfunction()

# skarvel_tests(<name> DEPS targets...): tests/<name>/*.cpp into one executable.
function(skarvel_tests name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  skarvel_target_defaults(test_${name})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
      SKARVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SKARVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(SKARVEL_PCH)
    target_precompile_headers(test_${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>
                              <flatbuffers/flatbuffers.h> <chrono> <filesystem> <functional>
                              <map> <memory> <optional> <span> <string> <thread> <vector>)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()

# skarvel_bench(<name> DEPS targets...): bench/<name>.cpp into bench_<name>.
function(skarvel_bench name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  skarvel_target_defaults(bench_${name})
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark)
endfunction()

# skarvel_flatc_headers(<target> <schema>...): C++ headers generated into generated/schema/.
function(skarvel_flatc_headers target)
  set(outputs)
  foreach(schema ${ARGN})
    get_filename_component(stem ${schema} NAME_WE)
    set(out ${CMAKE_BINARY_DIR}/generated/schema/${stem}_generated.h)
    add_custom_command(OUTPUT ${out}
      COMMAND ${SKARVEL_FLATC} --cpp --scoped-enums --no-warnings -o ${CMAKE_BINARY_DIR}/generated/schema ${schema}
      DEPENDS ${schema} flatbuffers::flatc
      COMMENT "flatc ${stem}.fbs" VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()

# skarvel_flatc_binary(<target> <schema> <json> <output.bin>): a data file built from its
# readable source at build time.
function(skarvel_flatc_binary target schema json output)
  get_filename_component(outdir ${output} DIRECTORY)
  get_filename_component(stem ${json} NAME_WE)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND ${SKARVEL_FLATC} -b -o ${outdir} ${schema} ${json}
    COMMAND ${CMAKE_COMMAND} -E rename ${outdir}/${stem}.bin ${output}
    DEPENDS ${schema} ${json} flatbuffers::flatc
    COMMENT "flatc -b ${stem}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
