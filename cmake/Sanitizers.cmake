# Sanitizers and fuzzing, given per language.
#   TREVAK_SANITIZE  what -fsanitize= takes (address,undefined; thread), or empty
#   TREVAK_FUZZ      builds the fuzz targets of fuzz/ with clang's libFuzzer
# A process holds one sanitizer runtime, the C compiler's: Fortran code joins
# only when its compiler is of the same family, since gfortran links GCC's
# runtimes and refuses clang's fuzzer flags. Uninstrumented Fortran is linked
# by gfortran without them.
set(TREVAK_SANITIZE "" CACHE STRING "Sanitizers, as -fsanitize= takes them (e.g. address,undefined)")
option(TREVAK_FUZZ "Build the fuzz targets (needs clang)" OFF)

set(instrumented C CXX)
if(CMAKE_Fortran_COMPILER_ID STREQUAL CMAKE_C_COMPILER_ID)
  list(APPEND instrumented Fortran)
endif()
list(JOIN instrumented "," instrumented)

set(sanitize_compile "")
set(sanitize_link "")
if(TREVAK_SANITIZE)
  list(APPEND sanitize_compile -fsanitize=${TREVAK_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  list(APPEND sanitize_link -fsanitize=${TREVAK_SANITIZE})
endif()
if(TREVAK_FUZZ)
  if(NOT CMAKE_C_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TREVAK_FUZZ needs clang and clang++ as the C and C++ compilers")
  endif()
  # Coverage for libFuzzer everywhere; its main only in the fuzz targets.
  list(APPEND sanitize_compile -fsanitize=fuzzer-no-link)
  list(APPEND sanitize_link -fsanitize=fuzzer-no-link)
endif()
if(sanitize_compile)
  add_compile_options("$<$<COMPILE_LANGUAGE:${instrumented}>:${sanitize_compile}>")
  add_link_options("$<$<LINK_LANGUAGE:${instrumented}>:${sanitize_link}>")
endif()

# clang links its sanitizer runtimes into executables only: a library's calls
# into them are resolved when it is loaded, not when it is linked.
set(TREVAK_RUNTIME_IN_EXECUTABLE OFF)
if(sanitize_compile AND CMAKE_C_COMPILER_ID STREQUAL "Clang")
  set(TREVAK_RUNTIME_IN_EXECUTABLE ON)
endif()
