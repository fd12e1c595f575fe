# cmake -DPREFIX=<installed prefix> -DSCRATCH=<folder> -DGENERATOR=... -DMAKE_PROGRAM=...
#       -DC_COMPILER=... -DCXX_COMPILER=... -DC_FLAGS=... -DCXX_FLAGS=... -DLINKER_FLAGS=...
#       -DNM=<nm> -DCHECK_EXPORTS=<check_exports.cmake> -DLIBDIR=<libdir> -DINTERFACE_VERSION=<n>
#       -P outside_toolbox.cmake
# A toolbox of one's own, the way a toolbox author makes it: written by the
# installed kalorix-new-toolbox, built against the installed package, its
# tests run, loaded into the installed kalorix. Then what must fail: the
# generator's refusals, a misspelled function, another entry, another
# interface version of the headers, no headers at all.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(new ${PREFIX}/bin/kalorix-new-toolbox)
set(kalorix ${PREFIX}/bin/kalorix)

# configure(<source> <build> <prefix>): the configure command, in `configure`.
function(configure source build prefix)
  set(configure ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      "-DCMAKE_C_FLAGS=${C_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Werror"
      "-DCMAKE_MODULE_LINKER_FLAGS=${LINKER_FLAGS}" PARENT_SCOPE)
endfunction()
# expect_failure(<step> <text>...): the step fails and says each text.
function(expect_failure step)
  execute_process(COMMAND ${${step}} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0)
    message(SEND_ERROR "${${step}}\n succeeded:\n${out}")
  endif()
  foreach(text IN LISTS ARGN)
    string(FIND "${out}" "${text}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${${step}}\n did not say [${text}]:\n${out}")
    endif()
  endforeach()
endfunction()

# ---- the new toolbox, as written -----------------------------------------------
set(source ${SCRATCH}/mybox)
check(${new} mybox ${source})
configure(${source} ${source}/build ${PREFIX})
check(${configure})
check(${CMAKE_COMMAND} --build ${source}/build)
check(${CMAKE_CTEST_COMMAND} --test-dir ${source}/build --no-tests=error --output-on-failure)

set(toolbox ${source}/build/toolbox)
set(library ${toolbox}/libmybox.so)
check(${CMAKE_COMMAND} -DNM=${NM} -DLIBRARY=${library} -DEXPORTS=mybox -P ${CHECK_EXPORTS})
expect_run(COMMAND ${kalorix} --toolbox ${toolbox} -e "twice(21), twice6(1.5), cpp_twice([1 2])"
  STDOUT "ans = 42\nans = 3\nans = 1x2 double\n  2 4\n")
expect_run(COMMAND ${kalorix} --toolbox ${toolbox} -e "c_sum(3, 8)" STATUS 1
  STDERR "error 4: Undefined variable or function: c_sum.\n")
expect_run(COMMAND ${french} ${kalorix} --toolbox ${toolbox} -e "twice6(\"a\")" STATUS 1
  STDERR "error 999: twice6 : Type erroné de l'argument d'entrée n°1 : un scalaire réel est attendu.\n")
# Linked by hand into a session with trevak's toolbox, and both toolboxes at once.
expect_run(COMMAND ${kalorix} -e "link(\"${library}\", \"mybox\", \"twice\"); twice(21), c_sum(3, 8)"
  STDOUT "ans = 42\nans = 11\n")
expect_run(COMMAND ${kalorix} --toolbox ${PREFIX}/${LIBDIR}/kalorix/toolbox --toolbox ${toolbox}
  -e "twice(21), c_sum(3, 8)" STDOUT "ans = 42\nans = 11\n")
# Its help, from the file it ships.
execute_process(COMMAND ${kalorix} --toolbox ${toolbox} -e "help(\"twice6\")" OUTPUT_VARIABLE help)
if(NOT help MATCHES "^## Doubling\n\n- `twice\\(x\\)`: twice a real scalar\n")
  message(SEND_ERROR "help(\"twice6\") of the new toolbox gave [${help}]")
endif()

# ---- the generator refuses with one line, status 2, and writes nothing ---------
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
expect_run(COMMAND ${new} STATUS 2
  STDERR "kalorix-new-toolbox: usage: kalorix-new-toolbox NAME [DIR] (see kalorix-new-toolbox --help)\n")
file(GLOB left LIST_DIRECTORIES true ${SCRATCH}/*)
list(SORT left)
if(NOT left STREQUAL "${SCRATCH}/full;${SCRATCH}/mybox;${SCRATCH}/plain")
  message(SEND_ERROR "a refusal wrote something: ${left}")
endif()
file(GLOB kept ${SCRATCH}/full/*)
if(NOT kept STREQUAL "${SCRATCH}/full/kept")
  message(SEND_ERROR "a refusal changed ${SCRATCH}/full: ${kept}")
endif()

# ---- what the build and the host refuse ------------------------------------------
# variant(<folder> <calls> [<prefix>]): the new toolbox's sources with a
# CMakeLists.txt that says <calls> after find_package, configured in `configure`.
function(variant folder calls)
  file(REMOVE_RECURSE ${folder})
  file(COPY ${source}/ DESTINATION ${folder} PATTERN build EXCLUDE)
  file(WRITE ${folder}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\nproject(mybox LANGUAGES C CXX)\n"
       "find_package(Kalorix ${INTERFACE_VERSION} CONFIG REQUIRED)\n${calls}\n")
  set(prefix ${PREFIX})
  if(ARGC GREATER 2)
    set(prefix ${ARGV2})
  endif()
  configure(${folder} ${folder}/build ${prefix})
  set(configure ${configure} PARENT_SCOPE)
endfunction()
set(sources "SOURCES entry.cpp twice.c twice6.c cpp_twice.cpp")

# Built to drop what nothing refers to, the library still carries its mark.
variant(${SCRATCH}/collected "kalorix_add_gateway_library(mybox ${sources} FUNCTIONS twice)
target_compile_options(mybox PRIVATE -ffunction-sections -fdata-sections)
target_link_options(mybox PRIVATE -Wl,--gc-sections)")
check(${configure})
check(${CMAKE_COMMAND} --build ${SCRATCH}/collected/build)
expect_run(COMMAND ${kalorix} --toolbox ${SCRATCH}/collected/build/toolbox -e "twice(21)" STDOUT "ans = 42\n")

# The package is the host's interface version, and no other.
variant(${SCRATCH}/old_version "")
file(WRITE ${SCRATCH}/old_version/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\nproject(old LANGUAGES C)\nfind_package(Kalorix 0.1 CONFIG REQUIRED)\n")
expect_failure(configure "compatible with requested version \"0.1\"")

# A name under FUNCTIONS that the entry does not register fails the build, by name.
variant(${SCRATCH}/misspelled "kalorix_add_gateway_library(mybox ${sources} FUNCTIONS twice twise)")
check(${configure})
set(build ${CMAKE_COMMAND} --build ${SCRATCH}/misspelled/build)
expect_failure(build "libmybox.so registered no function twise.")
# An entry not named after the library is refused when configured, with why.
variant(${SCRATCH}/renamed "kalorix_add_gateway_library(mybox ENTRY twice ${sources} FUNCTIONS twice)")
expect_failure(configure "ENTRY twice cannot be:")

# The same toolbox built against a copy of the package whose interface
# version was changed (as a later host's would be): it builds, but this host
# refuses it with one line, before running any of it.
set(other ${SCRATCH}/other_prefix)
file(COPY ${PREFIX}/ DESTINATION ${other})
set(header ${other}/include/host_interface/kalorix_version.h)
file(READ ${header} text)
math(EXPR next "${INTERFACE_VERSION} + 1")
string(REPLACE "#define KALORIX_INTERFACE_VERSION ${INTERFACE_VERSION}" "#define KALORIX_INTERFACE_VERSION ${next}"
       text "${text}")
file(WRITE ${header} "${text}")
variant(${SCRATCH}/other_version "kalorix_add_gateway_library(mybox ${sources} FUNCTIONS twice)" ${other})
check(${configure})
set(build ${CMAKE_COMMAND} --build ${SCRATCH}/other_version/build)
# The copy's own host has that copy's headers but not their version: its
# check at build time refuses the library too.
expect_failure(build "was built for interface version ${next} of kalorix")
set(library ${SCRATCH}/other_version/build/toolbox/libmybox.so)
set(refusal "rebuild it against this host.\n")
expect_run(COMMAND ${kalorix} -e "link(\"${library}\", \"mybox\", \"twice\")" STATUS 1
  STDERR "error 999: link: ${library} was built for interface version ${next} of kalorix, and this host has interface version ${INTERFACE_VERSION}: ${refusal}")
expect_run(COMMAND ${kalorix} --toolbox ${SCRATCH}/other_version/build/toolbox -e "twice(1)" STATUS 1
  STDERR "error 999: link: ${library} was built for interface version ${next} of kalorix, and this host has interface version ${INTERFACE_VERSION}: ${refusal}  at ${SCRATCH}/other_version/build/toolbox/loader.kal:3\n")

# A library built without the host's headers carries no mark at all.
file(WRITE ${SCRATCH}/plain_library/plain.c "int plain(const void* name) { (void)name; return 1; }\n")
check(${C_COMPILER} -shared -fPIC -o ${SCRATCH}/plain_library/libplain.so ${SCRATCH}/plain_library/plain.c)
expect_run(COMMAND ${kalorix} -e "link(\"${SCRATCH}/plain_library/libplain.so\", \"plain\", \"f\")" STATUS 1
  STDERR "error 999: link: ${SCRATCH}/plain_library/libplain.so carries no interface version, so it was built against an older kalorix; this host has interface version ${INTERFACE_VERSION}: ${refusal}")
