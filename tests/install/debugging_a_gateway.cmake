# cmake -DPREFIX=<installed prefix> -DSCRATCH=<folder> -DGENERATOR=... -DMAKE_PROGRAM=...
#       -DCXX_COMPILER=... -DCXX_COMPILER_ID=... -DSANITIZED=<what the host was built with>
#       -DVALGRIND=<valgrind> -DBROKEN_SOURCE=<broken_gateways.cpp> -DLEAKS_MEANT=<leaks_meant.supp>
#       -DINTERFACE_VERSION=<the host's>
#       -P debugging_a_gateway.cmake
# The README's "Debugging a gateway", from an installed prefix: gateways
# that leak on an argument error, built against the installed package, are
# caught by the fault walk's clean run, by valgrind with the installed
# suppressions and, for a host built without sanitizers, by AddressSanitizer
# through its preloaded runtime, each naming where the leak was taken. Under
# AddressSanitizer, a C-heap leak that the host cannot see fails --check and
# the toolbox's CTest check of a checked script, and a clean script passes.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(kalorix ${PREFIX}/bin/kalorix)
file(WRITE ${SCRATCH}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(broken_gateways LANGUAGES CXX)
enable_testing()
find_package(Kalorix ${INTERFACE_VERSION} CONFIG REQUIRED)
kalorix_add_gateway_library(broken_gateways SOURCES ${BROKEN_SOURCE} FUNCTIONS leaky_twice leaky_clip forgetful)
kalorix_add_check(clean_script FILES clean.kal)
kalorix_add_check(leaking_script FILES leaking.kal)
")
file(WRITE ${SCRATCH}/clean.kal "leaky_twice(2)\n#> ans = 4\nleaky_clip(5, 1, 2)\n#> ans = 2\n")
file(WRITE ${SCRATCH}/leaking.kal "leaky_twice(2)\n#> ans = 4\nforgetful(512)\n#> ans = 512\n")

# build(<folder> <flags> [<build command prefix>...]): configured and built
# in SCRATCH/<folder>, in Debug so that a leak's stack names its line.
function(build folder flags)
  check(${CMAKE_COMMAND} -S ${SCRATCH} -B ${SCRATCH}/${folder} -G ${GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Debug
        "-DCMAKE_CXX_FLAGS=${flags}" -DCMAKE_PREFIX_PATH=${PREFIX})
  check(${ARGN} ${CMAKE_COMMAND} --build ${SCRATCH}/${folder})
endfunction()

# expect_said(<text> <needle>...): text holds each needle.
function(expect_said text)
  foreach(needle IN LISTS ARGN)
    string(FIND "${text}" "${needle}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "[${needle}] not in:\n${text}")
    endif()
  endforeach()
endfunction()

build(plain "")
set(toolbox ${SCRATCH}/plain/toolbox)
# A host built with a sanitizer has its allocator, which counts no C-heap
# bytes: the walk says so first.
if(SANITIZED)
  set(c_heap_note "kalorix: a gateway's own C-heap leaks are not looked for here: the allocator serving malloc counts no bytes\n")
endif()
# The walk runs each statement in its own session too, where the leaks stay:
# a host built with LeakSanitizer is told they are meant.
expect_run(COMMAND ${CMAKE_COMMAND} -E env LSAN_OPTIONS=suppressions=${LEAKS_MEANT}:print_suppressions=0
  ${kalorix} --toolbox ${toolbox} --fault-walk -e "leaky_twice(\"a\")\nleaky_clip(1, 2, 1)" STATUS 1
  STDOUT "line 1: leaky_twice(\"a\"): 2 fallible operations; clean run BREACH: error 999 \"leaky_twice: Wrong type for input argument #1: A scalar expected.\"; 1 host-heap block left behind, taken at broken_gateways:5
  1/2 held: leaky_twice: MyHeapAlloc(16, broken_gateways:5) failed; error 999 \"leaky_twice: No more memory.\"
  2/2 held: leaky_twice: getVarAddressFromPosition(1) failed; error 21 \"leaky_twice: No variable at position 1.\"
line 2: leaky_clip(1, 2, 1): 1 fallible operation; clean run BREACH: error 999 \"leaky_clip: The lower bound exceeds the upper bound.\"; 1 value left behind, made by leaky_clip: types::Double(1, 1, false, false)
  1/1 held: leaky_clip: types::Double(1, 1, false, false) failed; error 26 \"leaky_clip: No more memory.\"
fault walk: 2 statements, 5 steps, 3 held, 2 breached
" STDERR "${c_heap_note}")

# Neither tool can watch a host built with a sanitizer of its own.
if(SANITIZED)
  return()
endif()

# valgrind: nothing to report of a call that leaks nothing, the host's own
# reports suppressed; the lost block with the gateway's line.
set(valgrind ${VALGRIND} -q --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=3
    --suppressions=${PREFIX}/share/kalorix/valgrind.supp)
expect_run(COMMAND ${valgrind} ${kalorix} --toolbox ${toolbox} -e "leaky_twice(2), leaky_clip(5, 1, 2)"
  STDOUT "ans = 4\nans = 2\n")
execute_process(COMMAND ${valgrind} ${kalorix} --toolbox ${toolbox} -e "leaky_twice(\"a\")"
  RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 3)
  message(SEND_ERROR "valgrind gave status ${status}:\n${err}")
endif()
expect_said("${err}" "16 bytes in 1 blocks are definitely lost" "by 0x" "MyHeapAlloc" "leakyTwice"
  "broken_gateways.cpp:")

# AddressSanitizer in the gateway alone: the host built without it runs with
# the sanitizer's runtime preloaded, and so does the build, which runs the
# host on the library it built.
if(NOT CXX_COMPILER_ID STREQUAL "GNU")
  return()
endif()
execute_process(COMMAND ${CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE runtime
  OUTPUT_STRIP_TRAILING_WHITESPACE)
set(preloaded ${CMAKE_COMMAND} -E env LD_PRELOAD=${runtime})
build(asan -fsanitize=address ${preloaded} ASAN_OPTIONS=detect_leaks=0)
set(toolbox ${SCRATCH}/asan/toolbox)
expect_run(COMMAND ${preloaded} ${kalorix} --toolbox ${toolbox} -e "leaky_twice(2), leaky_clip(5, 1, 2)"
  STDOUT "ans = 4\nans = 2\n")
foreach(leak "leaky_twice(\"a\")|leakyTwice" "leaky_clip(1, 2, 1)|leakyClip")
  string(REPLACE "|" ";" leak "${leak}")
  list(GET leak 0 statement)
  list(GET leak 1 gateway)
  execute_process(COMMAND ${preloaded} ASAN_OPTIONS=fast_unwind_on_malloc=0 ${kalorix} --toolbox ${toolbox}
    -e "${statement}" RESULT_VARIABLE status ERROR_VARIABLE err)
  if(status EQUAL 0)
    message(SEND_ERROR "${statement} under AddressSanitizer succeeded:\n${err}")
  endif()
  expect_said("${err}" "ERROR: LeakSanitizer: detected memory leaks" "in ${gateway} "
    "broken_gateways.cpp:")
endforeach()

# The checked scripts the same way: the leak is reported by LeakSanitizer at
# the end of the file's check, which fails; the clean file passes. The
# sanitizer's allocator counts no C-heap bytes, and --check says so.
set(unwound ${preloaded} ASAN_OPTIONS=fast_unwind_on_malloc=0)
expect_run(COMMAND ${unwound} ${kalorix} --toolbox ${toolbox} --check ${SCRATCH}/clean.kal
  STDOUT "1 of 1 checked scripts passed\n"
  STDERR "kalorix: a gateway's own C-heap leaks are not looked for here: the allocator serving malloc counts no bytes\n")
execute_process(COMMAND ${unwound} ${kalorix} --toolbox ${toolbox} --check ${SCRATCH}/leaking.kal
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT out STREQUAL "${SCRATCH}/leaking.kal: LeakSanitizer reported leaks, on standard error
0 of 1 checked scripts passed\n")
  message(SEND_ERROR "--check of a C-heap leak under AddressSanitizer gave status ${status}:\n${out}\n${err}")
endif()
expect_said("${err}" "ERROR: LeakSanitizer: detected memory leaks" "512 byte(s) in 1 object(s)" "forgetful"
  "broken_gateways.cpp:")
execute_process(COMMAND ${unwound} ${CMAKE_CTEST_COMMAND} --test-dir ${SCRATCH}/asan --output-on-failure
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(SEND_ERROR "the toolbox's checks under AddressSanitizer passed a leak:\n${out}\n${err}")
endif()
expect_said("${out}" "clean_script ...." "Passed" "1 tests failed out of 2" "leaking_script"
  "ERROR: LeakSanitizer: detected memory leaks" "forgetful")
