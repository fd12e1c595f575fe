# cmake -DNM=<nm> -DLIBRARY=<file> -DEXPORTS="a;b" -P check_exports.cmake
# Fails unless the library's dynamic symbol table defines exactly EXPORTS.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DefinedSymbols.cmake)
defined_symbols(${LIBRARY} "" defined)
list(SORT defined)
set(wanted ${EXPORTS})
list(SORT wanted)
if(NOT defined STREQUAL wanted)
  message(FATAL_ERROR "${LIBRARY} exports [${defined}], expected [${wanted}]")
endif()
