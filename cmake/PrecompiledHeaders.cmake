# Precompiled headers, where they were measured to pay (user+sys CPU seconds, the same files
# compiled both ways):
# - clang 19 saves a quarter to almost half of each file's compile: most of a file's time is
#   parsing JSON, GoogleTest and the standard library and instantiating their templates, and a
#   clang precompiled header holds both (CMake passes -fpch-instantiate-templates). So every
#   clang target gets one.
# - gcc 12 keeps only the parsing in its precompiled header and leaves template instantiation and
#   code generation to every file, and each file reads the whole 100+ MB header. At -O2 (the
#   library, the helpers) that saves under a tenth, and in files without JSON it costs more than
#   it saves; the test suites' files, compiled at -O0, save about a fifth with the standard and
#   GoogleTest headers, and less with JSON added. So in the gcc tree only the test suites have one,
#   and the library is compiled on its own includes, which keeps those honest: a file that leans on
#   a header it does not include fails there.
#
# Only third-party and standard headers go in: none of them depends on a macro a file defines
# first, so a file sees the same declarations either way. GTK and WebKit stay out: few files
# include them, their C headers parse quickly, and their macros (MIN, MAX, TRUE…) would reach
# every file. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off for a tree.

set(CORVANTEL_STD_HEADERS
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <expected> <filesystem>
  <functional> <map> <memory> <mutex> <optional> <string> <string_view> <thread> <utility> <vector>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CORVANTEL_LIBRARY_HEADERS ${CORVANTEL_STD_HEADERS} <nlohmann/json.hpp>)
  set(CORVANTEL_TEST_HELPER_HEADERS ${CORVANTEL_LIBRARY_HEADERS} <gtest/gtest.h>)
  set(CORVANTEL_TEST_HEADERS ${CORVANTEL_TEST_HELPER_HEADERS})
else()
  set(CORVANTEL_LIBRARY_HEADERS "")
  set(CORVANTEL_TEST_HELPER_HEADERS "")
  set(CORVANTEL_TEST_HEADERS ${CORVANTEL_STD_HEADERS} <gtest/gtest.h>)
endif()

# Nothing for an empty list.
function(corvantel_precompile_headers target)
  if(ARGN)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# For targets compiled with exactly the options of `from` (a precompiled header is refused by a
# file compiled otherwise), so the header is built once for all of them. Nothing when `from` has
# none.
function(corvantel_reuse_precompiled_headers target from)
  get_target_property(headers ${from} PRECOMPILE_HEADERS)
  if(headers)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
