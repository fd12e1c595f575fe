# Every ELF file under BUILD's bin/ and LIBDIR/ has a run path of entries that
# name a folder: an empty entry means the current folder, from which a library
# of the same name would be loaded in its place.
#   cmake -DBUILD=<build tree> -DLIBDIR=<lib> -DREADELF=<readelf> -P run_paths.cmake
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
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no ELF file found under ${BUILD}")
endif()
