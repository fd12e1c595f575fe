# cmake -DPREFIX=<installed prefix> -DSCRATCH=<folder> -DGENERATOR=... -DMAKE_PROGRAM=...
#       -DC_COMPILER=... -DCXX_COMPILER=... -DC_FLAGS=... -DCXX_FLAGS=... -DLINKER_FLAGS=...
#       -P new_toolbox.cmake
# A new toolbox from the installed kalorix-new-toolbox, built, tested and
# loaded as written; then the names and folders it refuses, writing nothing.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(new ${PREFIX}/bin/kalorix-new-toolbox)
set(kalorix ${PREFIX}/bin/kalorix)
check(${new} newbox ${SCRATCH}/newbox)
check(${CMAKE_COMMAND} -S ${SCRATCH}/newbox -B ${SCRATCH}/newbox/build -G ${GENERATOR}
      -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_C_COMPILER=${C_COMPILER}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS} -Wall -Wextra -Werror"
      "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_MODULE_LINKER_FLAGS=${LINKER_FLAGS}")
check(${CMAKE_COMMAND} --build ${SCRATCH}/newbox/build)
check(${CMAKE_CTEST_COMMAND} --test-dir ${SCRATCH}/newbox/build --no-tests=error --output-on-failure)

set(toolbox ${SCRATCH}/newbox/build/toolbox)
expect_run(COMMAND ${kalorix} --toolbox ${toolbox} -e "twice(21), twice6(1.5), cpp_twice([1 2])"
  STDOUT "ans = 42\nans = 3\nans = 1x2 double\n  2 4\n")
expect_run(COMMAND ${french} ${kalorix} --toolbox ${toolbox} -e "twice6(\"a\")" STATUS 1
  STDERR "error 999: twice6 : Type erroné de l'argument d'entrée n°1 : un scalaire réel est attendu.\n")
# Its help, from the file it ships.
execute_process(COMMAND ${kalorix} --toolbox ${toolbox} -e "help(\"twice6\")" OUTPUT_VARIABLE help)
if(NOT help MATCHES "^## Doubling\n\n- `twice\\(x\\)`: twice a real scalar\n")
  message(SEND_ERROR "help(\"twice6\") of the new toolbox gave [${help}]")
endif()

# Refused with one line, status 2, and nothing written.
file(MAKE_DIRECTORY ${SCRATCH}/full)
file(WRITE ${SCRATCH}/full/kept "")
file(WRITE ${SCRATCH}/plain "")
foreach(refusal
    "1box|1box is not a valid C identifier: it names the library, its entry and its message domain"
    "my-box|my-box is not a valid C identifier: it names the library, its entry and its message domain"
    "int|int is a C or C++ keyword, not a name the entry can have"
    "twice|twice is the name of one of the project's gateways or functions")
  string(REPLACE "|" ";" refusal "${refusal}")
  list(GET refusal 0 name)
  list(GET refusal 1 why)
  expect_run(COMMAND ${new} ${name} ${SCRATCH}/refused STATUS 2 STDERR "kalorix-new-toolbox: ${why}\n")
endforeach()
expect_run(COMMAND ${new} box ${SCRATCH}/full STATUS 2
  STDERR "kalorix-new-toolbox: ${SCRATCH}/full exists and is not empty\n")
expect_run(COMMAND ${new} box ${SCRATCH}/plain STATUS 2
  STDERR "kalorix-new-toolbox: ${SCRATCH}/plain exists and is not a folder\n")
expect_run(COMMAND ${new} STATUS 2 STDERR "kalorix-new-toolbox: usage: kalorix-new-toolbox NAME [DIR] (see kalorix-new-toolbox --help)\n")
file(GLOB left LIST_DIRECTORIES true ${SCRATCH}/*)
list(SORT left)
if(NOT left STREQUAL "${SCRATCH}/full;${SCRATCH}/newbox;${SCRATCH}/plain")
  message(SEND_ERROR "a refusal wrote something: ${left}")
endif()
file(GLOB kept ${SCRATCH}/full/*)
if(NOT kept STREQUAL "${SCRATCH}/full/kept")
  message(SEND_ERROR "a refusal changed ${SCRATCH}/full: ${kept}")
endif()
