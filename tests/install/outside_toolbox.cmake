# cmake -DPREFIX=<installed prefix> -DSOURCE=<toolbox source> -DSCRATCH=<folder>
#       -DGENERATOR=... -DMAKE_PROGRAM=... -DC_COMPILER=... -DC_FLAGS=... -DLINKER_FLAGS=...
#       -DNM=<nm> -DCHECK_EXPORTS=<check_exports.cmake>
#       -P outside_toolbox.cmake
# Builds a toolbox of its own against the installed package, the way a
# toolbox author does, then loads it into the installed kalorix; then builds
# what must fail: a misspelled function, another entry, another interface
# version of the headers, no headers at all.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${SCRATCH})
# configure(<source> <build> <prefix>): the configure command, in `configure`.
function(configure source build prefix)
  set(configure ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}"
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
# A copy of the outside toolbox whose CMakeLists.txt says <calls> after find_package.
function(variant folder calls)
  file(MAKE_DIRECTORY ${folder})
  file(COPY ${SOURCE}/mybox.c DESTINATION ${folder})
  file(WRITE ${folder}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\nproject(mybox LANGUAGES C)\n"
       "find_package(Kalorix ${INTERFACE_VERSION} CONFIG REQUIRED)\n${calls}\n")
endfunction()

configure(${SOURCE} ${SCRATCH} ${PREFIX})
check(${configure})
check(${CMAKE_COMMAND} --build ${SCRATCH})

set(kalorix ${PREFIX}/bin/kalorix)
set(library ${SCRATCH}/toolbox/libmybox.so)
expect_run(COMMAND ${kalorix} -e "link(\"${library}\", \"mybox\", \"twice\"); twice(21), c_sum(3, 8)"
  STDOUT "ans = 42\nans = 11\n")
expect_run(COMMAND ${kalorix} -e "link(\"${library}\", \"mybox\", \"twice\"); twice(\"a\")" STATUS 1
  STDERR "error 999: twice: Wrong type for input argument #1: A scalar expected.\n")
# The exports and the loader that the package's function wrote.
check(${CMAKE_COMMAND} -DNM=${NM} -DLIBRARY=${library} "-DEXPORTS=mybox\\;kal_twice" -P ${CHECK_EXPORTS})
expect_run(COMMAND ${kalorix} --toolbox ${SCRATCH}/toolbox -e "twice(-0.25)" STDOUT "ans = -0.5\n")
expect_run(COMMAND ${kalorix} --toolbox ${SCRATCH}/toolbox -e "c_sum(3, 8)" STATUS 1
  STDERR "error 4: Undefined variable or function: c_sum.\n")

# Two toolboxes at once, in the order given.
expect_run(COMMAND ${kalorix} --toolbox ${PREFIX}/${LIBDIR}/kalorix/toolbox --toolbox ${SCRATCH}/toolbox
  -e "twice(21), c_sum(3, 8)" STDOUT "ans = 42\nans = 11\n")

# The package is the host's interface version, and no other.
variant(${SCRATCH}/old_version "")
file(WRITE ${SCRATCH}/old_version/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\nproject(old LANGUAGES C)\nfind_package(Kalorix 0.1 CONFIG REQUIRED)\n")
configure(${SCRATCH}/old_version ${SCRATCH}/old_version/build ${PREFIX})
expect_failure(configure "compatible with requested version \"0.1\"")

# A name under FUNCTIONS that the entry does not register fails the build, by name.
variant(${SCRATCH}/misspelled "kalorix_add_gateway_library(mybox SOURCES mybox.c EXPORTS kal_twice FUNCTIONS twise)")
configure(${SCRATCH}/misspelled ${SCRATCH}/misspelled/build ${PREFIX})
check(${configure})
set(build ${CMAKE_COMMAND} --build ${SCRATCH}/misspelled/build)
expect_failure(build "libmybox.so registered no function twise.")
# An entry not named after the library is refused when configured, with why.
variant(${SCRATCH}/renamed "kalorix_add_gateway_library(mybox ENTRY twice SOURCES mybox.c FUNCTIONS twice)")
configure(${SCRATCH}/renamed ${SCRATCH}/renamed/build ${PREFIX})
expect_failure(configure "ENTRY twice cannot be:")

# The same toolbox built against a copy of the package whose interface
# version was changed (as a later or earlier host's would be): it builds, but
# this host refuses it with one line, before running any of it.
set(other ${SCRATCH}/other_prefix)
file(COPY ${PREFIX}/ DESTINATION ${other})
set(header ${other}/include/host_interface/kalorix_version.h)
file(READ ${header} text)
math(EXPR next "${INTERFACE_VERSION} + 1")
string(REPLACE "#define KALORIX_INTERFACE_VERSION ${INTERFACE_VERSION}" "#define KALORIX_INTERFACE_VERSION ${next}"
       text "${text}")
file(WRITE ${header} "${text}")
variant(${SCRATCH}/other_version "kalorix_add_gateway_library(mybox SOURCES mybox.c EXPORTS kal_twice FUNCTIONS twice)")
configure(${SCRATCH}/other_version ${SCRATCH}/other_version/build ${other})
check(${configure})
set(build ${CMAKE_COMMAND} --build ${SCRATCH}/other_version/build)
# Its own host, the copy, has the interface it was built for but not the
# version: its check refuses it too.
expect_failure(build "was built for interface version ${next} of kalorix")
set(library ${SCRATCH}/other_version/build/toolbox/libmybox.so)
set(refusal "rebuild it against this host.\n")
expect_run(COMMAND ${kalorix} -e "link(\"${library}\", \"mybox\", \"twice\")" STATUS 1
  STDERR "error 999: link: ${library} was built for interface version ${next} of kalorix, and this host has interface version ${INTERFACE_VERSION}: ${refusal}")
expect_run(COMMAND ${kalorix} --toolbox ${SCRATCH}/other_version/build/toolbox -e "twice(1)" STATUS 1
  STDERR "error 999: link: ${library} was built for interface version ${next} of kalorix, and this host has interface version ${INTERFACE_VERSION}: ${refusal}  at ${SCRATCH}/other_version/build/toolbox/loader.kal:3\n")

# A library built without the host's headers carries no mark at all.
file(WRITE ${SCRATCH}/plain/plain.c "int plain(const void* name) { (void)name; return 1; }\n")
check(${C_COMPILER} -shared -fPIC -o ${SCRATCH}/plain/libplain.so ${SCRATCH}/plain/plain.c)
expect_run(COMMAND ${kalorix} -e "link(\"${SCRATCH}/plain/libplain.so\", \"plain\", \"f\")" STATUS 1
  STDERR "error 999: link: ${SCRATCH}/plain/libplain.so carries no interface version, so it was built against an older kalorix; this host has interface version ${INTERFACE_VERSION}: ${refusal}")
