# Every ELF file under BUILD's bin/ and LIBDIR/ has a run path of entries that
# name a folder: an empty entry means the current folder, from which a library
# of the same name would be loaded in its place. And it finds every library it
# needs by itself: a toolbox library is loaded after the host's libraries,
# which would hide one it cannot find.
#   cmake -DBUILD=<build tree> -DLIBDIR=<lib> -DREADELF=<readelf> -DLDD=<ldd> -P run_paths.cmake
file(GLOB_RECURSE candidates ${BUILD}/bin/* ${BUILD}/${LIBDIR}/*.so)
set(checked 0)
foreach(file IN LISTS candidates)
  execute_process(COMMAND ${READELF} -d ${file} RESULT_VARIABLE status OUTPUT_VARIABLE dynamic ERROR_QUIET)
  if(NOT status EQUAL 0)
    continue()  # not an ELF file
  endif()
  math(EXPR checked "${checked} + 1")
  if(dynamic MATCHES "Library (runpath|rpath): \\[([^]\n]*)\\]")
    set(path "${CMAKE_MATCH_2}")
    if(path STREQUAL "" OR path MATCHES "^:|::|:$")
      message(SEND_ERROR "${file}: run path [${path}] has an empty entry")
    endif()
  endif()
  execute_process(COMMAND ${LDD} ${file} OUTPUT_VARIABLE needed ERROR_VARIABLE needed)
  if(needed MATCHES "([^\t\n]*) => not found")
    message(SEND_ERROR "${file}: ${CMAKE_MATCH_1} not found:\n${needed}")
  endif()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no ELF file found under ${BUILD}")
endif()
