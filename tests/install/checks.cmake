# What the install and package tests share.

# expect_files(<root> PRESENT <path>... ABSENT <path>...): the layout under root.
function(expect_files root)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "PRESENT;ABSENT")
  foreach(path IN LISTS ARG_PRESENT)
    if(NOT EXISTS ${root}/${path})
      message(SEND_ERROR "${root}/${path} is missing")
    endif()
  endforeach()
  foreach(path IN LISTS ARG_ABSENT)
    if(EXISTS ${root}/${path})
      message(SEND_ERROR "${root}/${path} should not be there")
    endif()
  endforeach()
endfunction()

# expect_run(COMMAND <command>... [STDOUT <text>] [STDERR <text>] [STATUS <n>]):
# runs the command and compares its whole output and exit status (0 unless given).
function(expect_run)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "STDOUT;STDERR;STATUS" "COMMAND")
  if(NOT DEFINED ARG_STATUS)
    set(ARG_STATUS 0)
  endif()
  execute_process(COMMAND ${ARG_COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL ARG_STATUS OR NOT out STREQUAL "${ARG_STDOUT}" OR NOT err STREQUAL "${ARG_STDERR}")
    message(SEND_ERROR "${ARG_COMMAND}\n gave status ${status}, standard output [${out}], standard error [${err}]\n"
                       " expected status ${ARG_STATUS}, standard output [${ARG_STDOUT}], standard error [${ARG_STDERR}]")
  endif()
endfunction()

# expect_failure(<step> <text>...): the command in the variable <step> fails
# and says each text.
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

# configure(<source> <build> <prefix>): in `configure`, the command that
# configures a toolbox of one's own against the installed prefix, every
# warning an error (GENERATOR, MAKE_PROGRAM, C_COMPILER, CXX_COMPILER,
# C_FLAGS, CXX_FLAGS and LINKER_FLAGS as the script was given them).
function(configure source build prefix)
  set(configure ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      "-DCMAKE_C_FLAGS=${C_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Werror"
      "-DCMAKE_MODULE_LINKER_FLAGS=${LINKER_FLAGS}" PARENT_SCOPE)
endfunction()

# check(<command>...): runs a step that must succeed, showing its output if not.
function(check)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n failed (${status}):\n${out}")
  endif()
endfunction()

# expect_toolbox_passes(<source>): the toolbox project configured against
# PREFIX as configure() does, built, and its tests run and passed.
function(expect_toolbox_passes source)
  configure(${source} ${source}/build ${PREFIX})
  check(${configure})
  check(${CMAKE_COMMAND} --build ${source}/build)
  check(${CMAKE_CTEST_COMMAND} --test-dir ${source}/build --no-tests=error --output-on-failure)
endfunction()

# The French environment the catalogues are shown in.
set(french ${CMAKE_COMMAND} -E env LANGUAGE=fr LC_ALL=C.UTF-8)

# expect_layout(<prefix> <libdir>): what an install of trevak holds, the host
# libraries kept out of <libdir> itself, where they could collide, under their
# sonames alone (INTERFACE_VERSION) since nothing links against them by -l.
function(expect_layout prefix libdir)
  expect_files(${prefix}
    PRESENT
      bin/kalorix
      ${libdir}/kalorix/libcore.so.${INTERFACE_VERSION} ${libdir}/kalorix/liboutput_stream.so.${INTERFACE_VERSION}
      ${libdir}/kalorix/libast.so.${INTERFACE_VERSION} ${libdir}/kalorix/libapi_kalorix.so.${INTERFACE_VERSION}
      ${libdir}/kalorix/toolbox/loader.kal
      ${libdir}/kalorix/toolbox/libtrevak_c.so ${libdir}/kalorix/toolbox/libtrevak_cpp.so
      ${libdir}/kalorix/toolbox/libtrevak_fortran.so
      ${libdir}/kalorix/toolbox/libcarith.so ${libdir}/kalorix/toolbox/libfarith.so
      ${libdir}/kalorix/toolbox/locale/fr/LC_MESSAGES/toolbox_trevak.mo
      share/locale/fr/LC_MESSAGES/kalorix.mo
      include/host_interface/api_stack.h include/host_interface/types.hxx
      ${libdir}/cmake/Kalorix/KalorixConfig.cmake ${libdir}/cmake/Kalorix/KalorixConfigVersion.cmake
      ${libdir}/cmake/Kalorix/KalorixTargets.cmake ${libdir}/cmake/Kalorix/KalorixToolbox.cmake
      ${libdir}/kalorix/toolbox/help/functions.md
      bin/kalorix-new-toolbox share/kalorix/new-toolbox/CMakeLists.txt share/kalorix/new-toolbox-reserved-names
      share/kalorix/valgrind.supp
      share/man/man1/kalorix.1 share/doc/trevak/README.md share/doc/trevak/functions.md
      share/doc/trevak/bench/README.md share/doc/trevak/docs/benchmark-ratios.svg
      share/doc/trevak/examples/kal_gateway/c/kal_csum.c share/doc/trevak/examples/kal_gateway/cpp/trevak_cpp.cpp
      share/doc/trevak/examples/tour.kal
    ABSENT
      ${libdir}/libcore.so ${libdir}/libast.so bin/test_trevak_c
      ${libdir}/kalorix/libcore.so ${libdir}/kalorix/libapi_kalorix.so)
  # The man page's synopsis holds each form of the command, not the first
  # alone with the rest fallen into its description.
  file(READ ${prefix}/share/man/man1/kalorix.1 man_page)
  string(REGEX MATCH "\n\\.SH SYNOPSIS\n[^\n]*(\n[^.][^\n]*|\n\\.br|\n\\.B [^\n]*)*" synopsis "${man_page}")
  foreach(form "step-limit SECONDS" "--check " "--help | -h | --version")
    string(FIND "${synopsis}" "${form}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "the man page's synopsis lacks ${form}:${synopsis}")
    endif()
  endforeach()
endfunction()

# expect_working_kalorix(<prefix>): <prefix>/bin/kalorix finds its host
# libraries, its toolbox and both catalogues from where it stands.
function(expect_working_kalorix prefix)
  set(kalorix ${prefix}/bin/kalorix)
  expect_run(COMMAND ${kalorix} -e "c_sum(3, 8)" STDOUT "ans = 11\n")
  expect_run(COMMAND ${kalorix} -e "fortran_sum(1.5, 2), cpp_sum(1, 2)" STDOUT "ans = 3.5\nans = 3\n")
  expect_run(COMMAND ${french} ${kalorix} -e "c_sum(\"a\", 1)" STATUS 1
    STDERR "error 999: c_sum : Type erroné de l'argument d'entrée n°1 : un scalaire est attendu.\n")
  expect_run(COMMAND ${french} ${kalorix} -e "c_error()" STATUS 1
    STDERR "error 999: c_error : J'attends un seul argument.\n")
endfunction()
