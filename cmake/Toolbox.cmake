# trevak's toolbox folder: the gateway libraries (kalorix_add_gateway_library)
# and the arithmetic libraries they link against, side by side, inside the
# folder of the host libraries, which they find one level up.
set(KALORIX_TOOLBOX_OUTPUT_DIRECTORY ${TREVAK_TOOLBOX_DIR})
set(KALORIX_TOOLBOX_INSTALL_DIR ${TREVAK_TOOLBOX_INSTALL_DIR})
set(KALORIX_TOOLBOX_RPATH "$ORIGIN;$ORIGIN/..")
set(KALORIX_HOST kalorix)
include(${CMAKE_CURRENT_LIST_DIR}/KalorixToolbox.cmake)

# trevak_toolbox_library(NAME SHARED EXPORTS <map file> SOURCES ...)
# A library of the toolbox folder that gateways link against. The map file
# lists its exports; everything else stays local.
function(trevak_toolbox_library name kind)
  cmake_parse_arguments(ARG "" "EXPORTS" "SOURCES" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE trevak_warnings)
  _kalorix_toolbox_target(${name} ${ARG_EXPORTS})
endfunction()
