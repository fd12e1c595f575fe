# What the host libraries export, against their version script:
#   cmake -DNM=<nm> -DLIBRARIES="<host library>;..." -DPROBE=<probe library> -DHEADERS=<host_interface>
#         -DVERSION=<interface version> -P check_exports.cmake
# - every symbol a host library defines lies in one of the script's two
#   nodes: KALORIX_<VERSION> holds only what host_interface/ declares (its C
#   operations and its namespaces types:: and symbol::), KALORIX_PRIVATE only
#   the host's own kal:: names;
# - every operation host_interface/ declares is exported in the public node:
#   the probe library, which reaches each of them, finds each there;
# - every class host_interface/ defines is marked KALORIX_API, so that its
#   members leave the library at all.
cmake_minimum_required(VERSION 3.25)
set(public KALORIX_${VERSION})
set(private KALORIX_PRIVATE)
set(failures "")

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/DefinedSymbols.cmake)

set(exported "")  # every C name exported in the public node, by any library
foreach(library IN LISTS LIBRARIES)
  get_filename_component(file ${library} NAME)
  defined_symbols(${library} "-C" demangled)
  list(REMOVE_ITEM demangled ${public} ${private})  # the nodes' own entries
  foreach(symbol IN LISTS demangled)
    if(symbol MATCHES "^(.*)@@${public}$")
      set(name "${CMAKE_MATCH_1}")
      if(name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        list(APPEND exported ${name})
      elseif(NOT name MATCHES "^((typeinfo|typeinfo name|vtable) for )?(types|symbol)::")
        list(APPEND failures "${file} exports ${name} in ${public}, which host_interface/ does not declare")
      endif()
    elseif(symbol MATCHES "^(.*)@@${private}$")
      if(NOT CMAKE_MATCH_1 MATCHES "^((typeinfo|typeinfo name|vtable) for )?kal::")
        list(APPEND failures "${file} exports ${CMAKE_MATCH_1} in ${private}, which is not the host's own")
      endif()
    else()
      list(APPEND failures "${file} exports ${symbol} outside the nodes ${public} and ${private}")
    endif()
  endforeach()
endforeach()

# The probe's references to the host, each bound to a version when it was linked.
execute_process(COMMAND ${NM} -D --undefined-only ${PROBE} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${PROBE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(reached 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^ *U ([^@]+)(@(.*))?$")
    set(name ${CMAKE_MATCH_1})
    set(node "${CMAKE_MATCH_3}")
    if(node MATCHES "^(GLIBC|GLIBCXX|CXXABI|GCC)_")
      continue()  # the C and C++ run-time libraries'
    endif()
    math(EXPR reached "${reached} + 1")
    if(NOT name IN_LIST exported OR NOT node STREQUAL "${public}")
      list(APPEND failures "${name}, declared in host_interface/, is not exported in ${public}")
    endif()
  endif()
endforeach()
if(reached EQUAL 0)
  list(APPEND failures "the probe ${PROBE} reaches no operation of the host: it cannot check the exports")
endif()

file(GLOB headers ${HEADERS}/*.h ${HEADERS}/*.hxx)
foreach(header IN LISTS headers)
  file(STRINGS ${header} classes REGEX "^ *(template <[^>]*> *)?class [^;]*$")
  foreach(class IN LISTS classes)
    if(NOT class MATCHES "class KALORIX_API ")
      get_filename_component(file ${header} NAME)
      string(STRIP "${class}" class)
      list(APPEND failures "${file}: '${class}' is not marked KALORIX_API, so its members stay hidden in the host")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
