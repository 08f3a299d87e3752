# How a folder becomes a target.
#
#   src/<m>/      -> library skarvel_<m> from every .cpp below it (main.cpp excluded)
#   tests/<m>/    -> test executable test_<m>, its cases registered with CTest
#   bench/<name>.cpp -> benchmark executable bench_<name>
#
# Adding a source file needs no CMake edit (the globs re-run on build); a new folder or a new
# dependency is one line in src/CMakeLists.txt.

set(SKARVEL_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough)

if(SKARVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildInfo.h.in
               ${CMAKE_BINARY_DIR}/generated/BuildInfo.h @ONLY)

function(skarvel_target_defaults target)
  target_compile_options(${target} PRIVATE ${SKARVEL_WARNINGS})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_include_directories(${target} SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()

# skarvel_module(<name> [DEPS targets...])
function(skarvel_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(skarvel_${name} STATIC ${sources})
    skarvel_target_defaults(skarvel_${name})
    target_link_libraries(skarvel_${name} PUBLIC ${M_DEPS})
  else()
    add_library(skarvel_${name} INTERFACE)
    target_include_directories(skarvel_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_include_directories(skarvel_${name} SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(skarvel_${name} INTERFACE ${M_DEPS})
  endif()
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
