# cmake -DPREFIX=<installed prefix> -DSCRATCH=<folder> -DGENERATOR=... -DMAKE_PROGRAM=...
#       -DC_COMPILER=... -DCXX_COMPILER=... -DC_FLAGS=... -DCXX_FLAGS=... -DLINKER_FLAGS=...
#       -DNM=<nm> -DCHECK_EXPORTS=<check_exports.cmake> -DLIBDIR=<libdir> -DINTERFACE_VERSION=<n>
#       -P outside_toolbox.cmake
# A toolbox of one's own, the way a toolbox author makes it: written by the
# installed kalorix-new-toolbox, built against the installed package, its
# tests run, loaded into the installed kalorix. Then what must fail: help
# and FUNCTIONS that disagree, a misspelled function, another entry,
# another interface version of the headers, no headers at all.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(new ${PREFIX}/bin/kalorix-new-toolbox)
set(kalorix ${PREFIX}/bin/kalorix)

# ---- the new toolbox, as written -----------------------------------------------
set(source ${SCRATCH}/mybox)
check(${new} mybox ${source})
expect_toolbox_passes(${source})

set(toolbox ${source}/build/toolbox)
set(library ${toolbox}/libmybox.so)
check(${CMAKE_COMMAND} -DNM=${NM} -DLIBRARY=${library} -DEXPORTS=mybox -P ${CHECK_EXPORTS})
expect_run(COMMAND ${kalorix} --toolbox ${toolbox} -e "mybox_twice(21), mybox_twice6(1.5), mybox_cpp_twice([1 2])"
  STDOUT "ans = 42\nans = 3\nans = 1x2 double\n  2 4\n")
expect_run(COMMAND ${kalorix} --toolbox ${toolbox} -e "c_sum(3, 8)" STATUS 1
  STDERR "error 4: Undefined variable or function: c_sum.\n")
expect_run(COMMAND ${french} ${kalorix} --toolbox ${toolbox} -e "mybox_twice6(\"a\")" STATUS 1
  STDERR "error 999: mybox_twice6 : Type erroné de l'argument d'entrée n°1 : un scalaire réel est attendu.\n")
# Linked by hand into a session with trevak's toolbox, and both toolboxes at once.
expect_run(COMMAND ${kalorix} -e "link(\"${library}\", \"mybox\", \"mybox_twice\"); mybox_twice(21), c_sum(3, 8)"
  STDOUT "ans = 42\nans = 11\n")
expect_run(COMMAND ${kalorix} --toolbox ${PREFIX}/${LIBDIR}/kalorix/toolbox --toolbox ${toolbox}
  -e "mybox_twice(21), c_sum(3, 8)" STDOUT "ans = 42\nans = 11\n")
# Its help, from the file it ships.
execute_process(COMMAND ${kalorix} --toolbox ${toolbox} -e "help(\"mybox_twice6\")" OUTPUT_VARIABLE help)
if(NOT help MATCHES "^## Doubling\n\n- `mybox_twice\\(x\\)`: twice a real scalar\n")
  message(SEND_ERROR "help(\"mybox_twice6\") of the new toolbox gave [${help}]")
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
# edit(<file> <text> <replacement>): the text, which the file holds, replaced.
function(edit file text replacement)
  file(READ ${file} content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} does not hold [${text}]")
  endif()
  string(REPLACE "${text}" "${replacement}" content "${content}")
  file(WRITE ${file} "${content}")
endfunction()
set(all_functions "FUNCTIONS mybox_twice mybox_twice6 mybox_cpp_twice")

# Built to drop what nothing refers to, the library still carries its mark.
variant(${SCRATCH}/collected "kalorix_add_gateway_library(mybox ${sources} FUNCTIONS mybox_twice)
target_compile_options(mybox PRIVATE -ffunction-sections -fdata-sections)
target_link_options(mybox PRIVATE -Wl,--gc-sections)")
check(${configure})
check(${CMAKE_COMMAND} --build ${SCRATCH}/collected/build)
expect_run(COMMAND ${kalorix} --toolbox ${SCRATCH}/collected/build/toolbox -e "mybox_twice(21)" STDOUT "ans = 42\n")

# The package is the host's interface version, and no other.
variant(${SCRATCH}/old_version "")
file(WRITE ${SCRATCH}/old_version/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\nproject(old LANGUAGES C)\nfind_package(Kalorix 0.1 CONFIG REQUIRED)\n")
expect_failure(configure "compatible with requested version \"0.1\"")

# A name under FUNCTIONS that the entry does not register fails the build, by
# name, and with the name the entry registered instead, if any.
variant(${SCRATCH}/misspelled "kalorix_add_gateway_library(mybox ${sources} FUNCTIONS mybox_twice mybox_twise)")
check(${configure})
set(build ${CMAKE_COMMAND} --build ${SCRATCH}/misspelled/build)
expect_failure(build "libmybox.so registered no function mybox_twise.")
variant(${SCRATCH}/registered_instead "kalorix_add_gateway_library(mybox ${sources} ${all_functions})")
edit(${SCRATCH}/registered_instead/entry.cpp "addCFunction(L\"mybox_twice6\"" "addCFunction(L\"mybox_twice_6\"")
check(${configure})
set(build ${CMAKE_COMMAND} --build ${SCRATCH}/registered_instead/build)
expect_failure(build "libmybox.so registered mybox_twice_6 when asked for mybox_twice6.")
# An entry not named after the library is refused when configured, with why.
variant(${SCRATCH}/renamed "kalorix_add_gateway_library(mybox ENTRY mybox_twice ${sources} FUNCTIONS mybox_twice)")
expect_failure(configure "ENTRY mybox_twice cannot be:")

# ---- the help and FUNCTIONS agree, over all the toolbox's libraries ---------------
# configured(<status> <output>): the last variant configured.
function(configured status output)
  execute_process(COMMAND ${configure} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${status} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()
set(help "HELP docs/functions.md")
set(cpp_line "- `mybox_cpp_twice(m)`: twice every element of a real matrix of doubles\n")

# One help file for two libraries: each function is documented, though by a
# file that documents the other library's too.
set(second_entry "// A second library, whose entry registers what mybox's does.
#include \"kalorix_entry.h\"
KALORIX_ENTRY(mybox);
KALORIX_ENTRY(second);
int second(const wchar_t* name) { return mybox(name); }
")
set(two_libraries "kalorix_add_gateway_library(mybox ${sources} FUNCTIONS mybox_twice ${help})
kalorix_add_gateway_library(second SOURCES second.cpp entry.cpp twice.c twice6.c cpp_twice.cpp
  FUNCTIONS mybox_twice6 mybox_cpp_twice ${help})")
variant(${SCRATCH}/shared_help "${two_libraries}")
file(WRITE ${SCRATCH}/shared_help/second.cpp "${second_entry}")
configured(status out)
if(NOT status EQUAL 0 OR out MATCHES "error|warning")
  message(SEND_ERROR "one help file for two libraries gave ${status}:\n${out}")
endif()
check(${CMAKE_COMMAND} --build ${SCRATCH}/shared_help/build)
expect_run(COMMAND ${kalorix} --toolbox ${SCRATCH}/shared_help/build/toolbox
  -e "mybox_twice(1), mybox_twice6(2), mybox_cpp_twice(3)" STDOUT "ans = 2\nans = 4\nans = 6\n")

# A function the help documents under no library's FUNCTIONS fails, named
# with its place: one left out of the second library's, one that none has.
string(REPLACE "FUNCTIONS mybox_twice6 mybox_cpp_twice" "FUNCTIONS mybox_twice6" left_out "${two_libraries}")
variant(${SCRATCH}/left_out "${left_out}")
file(WRITE ${SCRATCH}/left_out/second.cpp "${second_entry}")
edit(${SCRATCH}/left_out/docs/functions.md "${cpp_line}" "${cpp_line}- `mybox_thrice(x)`: thrice a real scalar\n")
set(at ${SCRATCH}/left_out/docs/functions.md)
set(why "which is under no FUNCTIONS of the toolbox's libraries")
expect_failure(configure
  "${at}:10: error: the section \"## Doubling\" documents mybox_cpp_twice, ${why}\n"
  "${at}:11: error: the section \"## Doubling\" documents mybox_thrice, ${why}\n"
  "kalorix_add_gateway_library: the help documents functions")

# A function under FUNCTIONS with no help is warned of, in one line, and builds.
variant(${SCRATCH}/undocumented "kalorix_add_gateway_library(mybox ${sources} ${all_functions} ${help})")
edit(${SCRATCH}/undocumented/docs/functions.md "${cpp_line}" "")
configured(status out)
string(REGEX MATCHALL "[^\n]*warning[^\n]*" warnings "${out}")
set(expected "warning: mybox_cpp_twice, under FUNCTIONS of mybox, has no help: no help file of the toolbox documents it")
if(NOT status EQUAL 0 OR NOT warnings STREQUAL expected)
  message(SEND_ERROR "a function with no help gave ${status}, warnings [${warnings}]:\n${out}")
endif()
check(${CMAKE_COMMAND} --build ${SCRATCH}/undocumented/build)

# The build reads a help file as kalorix does: the functions it warns of are
# those that kalorix's help finds no help for, and a blank before a name's
# "(" is no part of it.
variant(${SCRATCH}/read_as_kalorix
  "kalorix_add_gateway_library(mybox ${sources} FUNCTIONS fa fb fc fd fe ff HELP docs/reading.md)")
file(WRITE ${SCRATCH}/read_as_kalorix/docs/reading.md "## Lines that name a function, or seem to
- `[y] = fa(x)`: s
- ` fb(x)`: s
- `fc (x)`: s
- `fd(x)` : s
-  `fe(x)`: s
- `y = ff`: s
")
configured(status out)
string(REGEX MATCHALL "warning: f[a-f]," warned "${out}")
list(TRANSFORM warned REPLACE "warning: (.*)," "\\1")
set(unfound "")
foreach(function fa fb fc fd fe ff)
  execute_process(COMMAND ${kalorix} --no-toolbox
    -e "bindhelp(\"${SCRATCH}/read_as_kalorix/docs/reading.md\"); help(\"${function}\")"
    RESULT_VARIABLE found OUTPUT_QUIET ERROR_QUIET)
  if(NOT found EQUAL 0)
    list(APPEND unfound ${function})
  endif()
endforeach()
if(NOT warned STREQUAL "fd;fe;ff" OR NOT unfound STREQUAL warned)
  message(SEND_ERROR "the build warned of [${warned}], kalorix has no help for [${unfound}]:\n${out}")
endif()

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
variant(${SCRATCH}/other_version "kalorix_add_gateway_library(mybox ${sources} FUNCTIONS mybox_twice)" ${other})
check(${configure})
set(build ${CMAKE_COMMAND} --build ${SCRATCH}/other_version/build)
# The copy's own host has that copy's headers but not their version: its
# check at build time refuses the library too.
expect_failure(build "was built for interface version ${next} of kalorix")
set(library ${SCRATCH}/other_version/build/toolbox/libmybox.so)
set(refusal "rebuild it against this host.\n")
expect_run(COMMAND ${kalorix} -e "link(\"${library}\", \"mybox\", \"mybox_twice\")" STATUS 1
  STDERR "error 999: link: ${library} was built for interface version ${next} of kalorix, and this host has interface version ${INTERFACE_VERSION}: ${refusal}")
expect_run(COMMAND ${kalorix} --toolbox ${SCRATCH}/other_version/build/toolbox -e "mybox_twice(1)" STATUS 1
  STDERR "error 999: link: ${library} was built for interface version ${next} of kalorix, and this host has interface version ${INTERFACE_VERSION}: ${refusal}  at ${SCRATCH}/other_version/build/toolbox/loader.kal:3\n")

# A library built without the host's headers carries no mark at all.
file(WRITE ${SCRATCH}/plain_library/plain.c "int plain(const void* name) { (void)name; return 1; }\n")
check(${C_COMPILER} -shared -fPIC -o ${SCRATCH}/plain_library/libplain.so ${SCRATCH}/plain_library/plain.c)
expect_run(COMMAND ${kalorix} -e "link(\"${SCRATCH}/plain_library/libplain.so\", \"plain\", \"f\")" STATUS 1
  STDERR "error 999: link: ${SCRATCH}/plain_library/libplain.so carries no interface version, so it was built against an older kalorix; this host has interface version ${INTERFACE_VERSION}: ${refusal}")
