# cmake -DOUTPUT=<file> -DNM=<nm> -DLIBRARIES=<library>... -DDOMAINS=<domain>...
#       -DCXX_COMPILER=<c++> -DCXX_COMPILER_ID=<its id> -DCXX_STANDARD=<its option for C++17>
#       -DHEADERS=<host_interface> -DTEMPLATE=<template folder> -DSCRATCH=<folder> -P reserved_names.cmake
# The names kalorix-new-toolbox refuses, as the project it writes could not
# build or load under them, each on a line "NAME why". Names beginning with
# "_", the compiler's and the C library's, are refused by the generator
# itself and left out.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/DefinedSymbols.cmake)

set(lines "")
# reserve(<why> <name>...): each name not listed yet, for that reason (the
# first given). A macro, so that reserved_<name> is seen by the script.
macro(reserve why)
  foreach(name ${ARGN})
    if(name MATCHES "^[A-Za-z][A-Za-z0-9_]*$" AND NOT DEFINED reserved_${name})
      set(reserved_${name} TRUE)
      string(APPEND lines "${name} ${why}\n")
    endif()
  endforeach()
endmacro()

# The entry is declared in C++ and called from C.
reserve("it is a C or C++ keyword"
  alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t class
  compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
  default delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline
  int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public register
  reinterpret_cast requires restrict return short signed sizeof static static_assert static_cast struct switch
  template this thread_local throw true try typedef typeid typename typeof union unsigned using virtual void
  volatile wchar_t while xor xor_eq)
reserve("it is the name of a program's entry point" main)
# The library is a target of that name, and CMake keeps these for its own
# targets: of every build, of CTest, of CPack, of CTest's dashboards.
set(dashboards "")
foreach(model Experimental Nightly Continuous)
  foreach(step Start Update Configure Build Test Coverage MemCheck Submit)
    list(APPEND dashboards ${model}${step})
  endforeach()
endforeach()
reserve("it is a target name that CMake reserves"
  all clean help install preinstall edit_cache rebuild_cache test package package_source
  ALL_BUILD ZERO_CHECK INSTALL RUN_TESTS PACKAGE
  Experimental Nightly Continuous NightlyMemoryCheck ${dashboards})
# The library's catalogue is bound under its name, which would take the
# messages of these over (libc: the C library's own, as strerror gives them).
reserve("kalorix, trevak's toolbox or the C library binds its messages under that name" ${DOMAINS})
# The entry is a symbol of the library: one of these would clash with it.
foreach(library IN LISTS LIBRARIES)
  defined_symbols(${library} "" symbols)
  list(TRANSFORM symbols REPLACE "@.*" "")  # the version
  get_filename_component(file ${library} NAME)
  reserve("it is a symbol of ${file}" ${symbols})
endforeach()

# What entry.cpp sees: the template's entry and header, for a name of its own.
set(probe kalorix_probe)
file(REMOVE_RECURSE ${SCRATCH})
foreach(file entry.cpp gateways.h)
  file(READ ${TEMPLATE}/${file} text)
  string(REPLACE "@NAME@" ${probe} text "${text}")
  file(WRITE ${SCRATCH}/${file} "${text}")
endforeach()
# As a toolbox compiles it: Kalorix::api asks for C++17 at least.
set(compile ${CXX_COMPILER} ${CXX_STANDARD} -isystem ${HEADERS})
# run(<out> <argument>...): the compiler's output, which must succeed.
function(run out)
  execute_process(COMMAND ${compile} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out} "${text}" PARENT_SCOPE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${compile} ${ARGN} failed:\n${text}")
  endif()
endfunction()

run(diagnostics -fsyntax-only -Wall -Wextra ${SCRATCH}/entry.cpp)
# A macro in place of the entry's name changes what is declared.
run(definitions -dM -E ${SCRATCH}/entry.cpp)
string(REGEX MATCHALL "#define [A-Za-z_][A-Za-z0-9_]*" macros "${definitions}")
list(TRANSFORM macros REPLACE "^#define " "")
list(FILTER macros EXCLUDE REGEX "^${probe}")
reserve("it is a macro of the compiler or of the headers the entry includes" ${macros})

# Any other name the headers hold may be declared there already: each is
# declared as the entry, one to a line after entry.cpp, and the compiler's
# diagnostics name the lines, hence the names, it refuses.
run(preprocessed -E -P ${SCRATCH}/entry.cpp)
string(REGEX MATCHALL "[A-Za-z][A-Za-z0-9_]*" candidates "${preprocessed}")
list(REMOVE_DUPLICATES candidates)
list(FILTER candidates EXCLUDE REGEX "${probe}")
set(unlisted "")
foreach(name IN LISTS candidates)
  if(NOT DEFINED reserved_${name})
    list(APPEND unlisted ${name})
  endif()
endforeach()
file(READ ${SCRATCH}/entry.cpp text)
string(REGEX MATCHALL "\n" entry_lines "${text}")
list(LENGTH entry_lines first)  # the last line of entry.cpp
foreach(name IN LISTS unlisted)
  string(APPEND text "KALORIX_ENTRY(${name}); int ${name}(const wchar_t* function) { return function != nullptr; }\n")
endforeach()
file(WRITE ${SCRATCH}/probe.cpp "${text}")
set(every_error "")
if(CXX_COMPILER_ID MATCHES "Clang")
  set(every_error -ferror-limit=0)  # GCC has no limit
endif()
execute_process(COMMAND ${compile} -fsyntax-only -Wall -Wextra ${every_error} ${SCRATCH}/probe.cpp
  OUTPUT_VARIABLE diagnostics ERROR_VARIABLE diagnostics)
# "probe.cpp:LINE:COLUMN:" starts each diagnostic; "included from
# probe.cpp:LINE:" only shows the way to a header.
string(REGEX MATCHALL "probe\\.cpp:[0-9]+:[0-9]+:" places "${diagnostics}")
list(REMOVE_DUPLICATES places)
set(declared "")
foreach(place IN LISTS places)
  string(REGEX REPLACE "^probe\\.cpp:([0-9]+):.*" "\\1" line "${place}")
  math(EXPR index "${line} - ${first} - 1")
  if(index LESS 0)
    message(FATAL_ERROR "a name declared after entry.cpp broke it:\n${diagnostics}")
  endif()
  list(GET unlisted ${index} name)
  list(APPEND declared ${name})
endforeach()
reserve("the headers the entry includes declare it" ${declared})

file(WRITE ${OUTPUT} "${lines}")
