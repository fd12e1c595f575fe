# cmake -DPREFIX=<installed prefix> -DSCRATCH=<folder> -DGENERATOR=... -DMAKE_PROGRAM=... -DC_COMPILER=...
#       -DSOURCE=<crashing_gateways.c> -DSANITIZED=<what the host was built with> -DPROCESSOR=<the host's>
#       -DINTERFACE_VERSION=<the host's> -P crashing_gateways.cmake
# Gateways that crash, built against the installed package as a toolbox
# author builds them, are reported as the crashes they are: the output shown
# before the crash kept, on a pipe and in a file; one line naming the signal,
# the function and its statement's place; and kalorix ended by that signal,
# as its shell sees it. So they are at every address-space limit from the
# least that kalorix starts in to 64 MiB, while memory that runs out, as
# kalorix starts or in a gateway's thread, stays out of memory. A host built
# with a sanitizer keeps the sanitizer's report instead.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(kalorix ${PREFIX}/bin/kalorix)
set(functions null_read readonly_write wild_read stack_overflow abort_now divide_trap illegal_instruction bus_error
    nothing thread_hoard)
string(JOIN " " listed ${functions})
file(WRITE ${SCRATCH}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(crashing_gateways LANGUAGES C CXX)
find_package(Kalorix ${INTERFACE_VERSION} CONFIG REQUIRED)
kalorix_add_gateway_library(crashing_gateways SOURCES ${SOURCE} FUNCTIONS ${listed})
")
check(${CMAKE_COMMAND} -S ${SCRATCH} -B ${SCRATCH}/build -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror" -DCMAKE_PREFIX_PATH=${PREFIX})
check(${CMAKE_COMMAND} --build ${SCRATCH}/build)
set(toolbox ${SCRATCH}/build/toolbox)

# limited(<limit in KiB, or unlimited> <input file or ""> <to a file: ON|OFF> <argument>...):
# kalorix with the toolbox, in the language `language` and the locale
# `locale`, its address space limited, no core kept, its standard output on
# a pipe or in a file; its exit status as its shell sees it (128 + the
# signal that ended it) in status, what it wrote in out and err. The limit
# is never left out: the status is 99 if it cannot be set. (Waited for in
# the background, so that the shell says nothing of the signal.)
set(language "")
set(locale C)
function(limited limit input to_file)
  set(shell [=[ulimit -c 0 && ulimit -v "$1" || exit 99
input=${2:-/dev/null} out=$3 err=$4
export LANGUAGE="$5" LC_ALL="$6"
shift 6
if [ -n "$out" ]; then exec > "$out"; fi
"$@" < "$input" 2> "$err" &
wait $!]=])
  set(out_file "")
  if(to_file)
    set(out_file ${SCRATCH}/out)
  endif()
  execute_process(COMMAND sh -c "${shell}" sh ${limit} "${input}" "${out_file}" ${SCRATCH}/err "${language}" ${locale}
                  ${kalorix} --toolbox ${toolbox} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(to_file)
    file(READ ${SCRATCH}/out out)
  endif()
  file(READ ${SCRATCH}/err err)
  set(status ${status} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# Each crash: function|signal|the C library's description of it. The
# processor decides whether dividing by zero and __builtin_trap trap.
set(crashes "null_read|11|Segmentation fault" "readonly_write|11|Segmentation fault"
    "wild_read|11|Segmentation fault" "stack_overflow|11|Segmentation fault" "abort_now|6|Aborted"
    "bus_error|7|Bus error")
if(PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  list(APPEND crashes "divide_trap|8|Floating point exception" "illegal_instruction|4|Illegal instruction")
endif()

# What is shown before each crash, on the line before it.
set(before "disp(1), x = 2\n")  # no semicolon: a CMake list would split it
set(shown "1\nx = 2\n")

# A host built with a sanitizer: the sanitizer's report, not ours.
if(SANITIZED)
  limited(unlimited "" OFF -e "${before}null_read()")
  if(status EQUAL 0 OR NOT err MATCHES "Sanitizer: SEGV" OR err MATCHES "crashed \\(signal")
    message(SEND_ERROR "a crash under the sanitizer gave status ${status} and [${err}]")
  endif()
  return()
endif()

# ran_out_before(<what>): the run ended for want of memory before it reached
# the call, as memory use at the start varies a little from run to run: the
# system could not load kalorix, or kalorix reported an error (memory, or a
# library the loader could not load in it). Never by a signal: one error if so.
function(ran_out_before what)
  if(NOT status EQUAL 127 AND NOT (status EQUAL 1 AND err MATCHES "^error 999: "))
    message(SEND_ERROR "${what}: status ${status}, standard output [${out}], standard error [${err}]")
  endif()
endfunction()

# expect_crash(<crash> <limit> <input file or ""> <to a file> <statement place> <argument>...):
# the run reports the crash after what was shown before it, and ends by it;
# one error if not. Under a limit it may run out of memory before the call
# instead, and called_in is then left unset in the caller.
function(expect_crash crash limit input to_file place)
  string(REPLACE "|" ";" crash "${crash}")
  list(GET crash 0 function)
  list(GET crash 1 signal)
  list(GET crash 2 description)
  limited(${limit} "${input}" ${to_file} ${ARGN})
  set(what "ulimit -v ${limit}, ${function}() at ${place}, output to a file: ${to_file}")
  if(NOT limit STREQUAL unlimited AND NOT err MATCHES "^${function}: reached\n")
    ran_out_before("${what}")
    return()
  endif()
  set(called_in ${limit} PARENT_SCOPE)
  math(EXPR ended "128 + ${signal}")
  set(line "kalorix: ${function} crashed (signal ${signal}, ${description}) at ${place}\n")
  if(NOT status EQUAL ended OR NOT out STREQUAL shown OR NOT err STREQUAL "${function}: reached\n${line}")
    message(SEND_ERROR "${what}: status ${status}, standard output [${out}], standard error [${err}]; "
                       "expected ${ended}, [${shown}], [${function}: reached\n${line}]")
  endif()
endfunction()

# ---- the least limit kalorix starts in, and below it ----------------------------------
# Started, kalorix shows what comes before a crash and calls a gateway of the
# toolbox that does not crash. Below, memory runs out (in the allocator too,
# which faults as it starts): never a crash.
set(start "")
foreach(limit RANGE 4096 65536 256)
  limited(${limit} "" OFF -e "${before}nothing()")
  if(status EQUAL 0 AND out STREQUAL "${shown}ans = 0\n" AND err STREQUAL "")
    set(start ${limit})
    break()
  endif()
  ran_out_before("ulimit -v ${limit}, starting")
endforeach()
if(start STREQUAL "")
  message(FATAL_ERROR "kalorix did not start with the toolbox under 64 MiB")
endif()
message(STATUS "kalorix starts with the toolbox in ${start} KiB")

# ---- from there to 64 MiB: a crash is a crash, out of memory stays so -----------------
set(limits ${start})
math(EXPR next "(${start} / 1024 + 1) * 1024")
foreach(limit RANGE ${next} 65536 1024)
  list(APPEND limits ${limit})
endforeach()
foreach(crash IN LISTS crashes)
  string(REGEX REPLACE "[|].*" "" function "${crash}")
  set(calls 0)
  foreach(limit IN LISTS limits)
    unset(called_in)
    expect_crash(${crash} ${limit} "" OFF -e:2 -e "${before}${function}()")
    if(DEFINED called_in)
      math(EXPR calls "${calls} + 1")
    endif()
  endforeach()
  list(LENGTH limits swept)
  message(STATUS "${function}: called at ${calls} of ${swept} limits")
  if(NOT called_in STREQUAL 65536)
    message(SEND_ERROR "${function}() was not called at 64 MiB")
  endif()
endforeach()
# The gateway's thread finds no room for the allocator's cache of blocks, and
# the allocator faults: out of memory, what was shown before it kept. (Or
# the gateway is given no thread or no block, and says so.)
set(allocator_ran_out 0)
foreach(limit IN LISTS limits)
  limited(${limit} "" OFF -e "${before}thread_hoard()")
  if(NOT err MATCHES "^thread_hoard: reached\n")
    ran_out_before("ulimit -v ${limit}, thread_hoard()")
  elseif(NOT status EQUAL 1 OR NOT out STREQUAL shown)
    message(SEND_ERROR "ulimit -v ${limit}, thread_hoard(): status ${status}, standard output [${out}]")
  elseif(err STREQUAL "thread_hoard: reached\nerror 999: Not enough memory.\n")
    math(EXPR allocator_ran_out "${allocator_ran_out} + 1")
  elseif(NOT err MATCHES "^thread_hoard: reached\nerror 999: thread_hoard: No more memory( for a thread)?.\n$")
    message(SEND_ERROR "ulimit -v ${limit}, thread_hoard(): standard error [${err}]")
  endif()
endforeach()
message(STATUS "thread_hoard: the allocator ran out at ${allocator_ran_out} limits")
if(allocator_ran_out EQUAL 0)
  message(SEND_ERROR "at no limit did the allocator fault for want of address space: nothing told it from a crash")
endif()

# ---- in a file, from a script, from standard input, under --check ----------------------
foreach(crash IN LISTS crashes)
  string(REGEX REPLACE "[|].*" "" function "${crash}")
  foreach(limit 65536 unlimited)
    expect_crash(${crash} ${limit} "" ON -e:2 -e "${before}${function}()")
  endforeach()
endforeach()
set(segfault "null_read|11|Segmentation fault")
set(script ${SCRATCH}/crash.kal)
file(WRITE ${script} "${before}\n\nnull_read()\n")
expect_crash(${segfault} unlimited "" OFF ${script}:4 ${script})
expect_crash(${segfault} unlimited ${script} OFF -:4 -)
# Each block of a checked script runs as code of its own, at its lines in the file.
set(checked ${SCRATCH}/checked.kal)
file(WRITE ${checked} "x = 2\n#> x = 2\n\nnull_read()\n#> nothing, as it crashes\n")
limited(unlimited "" OFF --check ${checked})
set(report "${checked}: the check was ended by signal 11 (Segmentation fault)\n0 of 1 checked scripts passed\n")
set(line "null_read: reached\nkalorix: null_read crashed (signal 11, Segmentation fault) at ${checked}:4\n")
if(NOT status EQUAL 1 OR NOT out STREQUAL report OR NOT err STREQUAL line)
  message(SEND_ERROR "--check of a crash: status ${status}, standard output [${out}], standard error [${err}]")
endif()
# Under --update too: the line in the file as it stands, not as it would be
# written, and the file left so.
set(updated ${SCRATCH}/updated.kal)
file(WRITE ${updated} "x = 1\ny = 2\nnull_read()\n")
limited(unlimited "" OFF --check --update ${updated})
set(line "null_read: reached\nkalorix: null_read crashed (signal 11, Segmentation fault) at ${updated}:3\n")
file(READ ${updated} kept)
if(NOT status EQUAL 1 OR NOT err STREQUAL line OR NOT kept STREQUAL "x = 1\ny = 2\nnull_read()\n")
  message(SEND_ERROR "--check --update of a crash: status ${status}, standard error [${err}], the file [${kept}]")
endif()
# In the user's language.
set(language fr)
set(locale C.UTF-8)
limited(unlimited "" OFF -e "${before}null_read()")
if(NOT err MATCHES "^null_read: reached\nkalorix : null_read a planté \\(signal 11, [^)]+\\) en -e:2\n$")
  message(SEND_ERROR "a crash in French said [${err}]")
endif()
