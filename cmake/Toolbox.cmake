# Toolbox libraries live in one folder with the loader; their run path finds
# each other ($ORIGIN) and the host libraries ($ORIGIN/../lib).

# trevak_toolbox_library(NAME SHARED|MODULE EXPORTS <map file> SOURCES ...)
# The map file lists the library's exports; everything else, template
# instances and inline functions included, stays local.
function(trevak_toolbox_library name kind)
  cmake_parse_arguments(ARG "" "EXPORTS" "SOURCES" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE trevak_warnings)
  set_target_properties(${name} PROPERTIES
    PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY ${TREVAK_TOOLBOX_DIR}
    BUILD_RPATH "$ORIGIN;$ORIGIN/../lib"
    LINK_DEPENDS ${ARG_EXPORTS})
  target_link_options(${name} PRIVATE "LINKER:--version-script=${ARG_EXPORTS}")
  if(NOT TREVAK_RUNTIME_IN_EXECUTABLE)
    target_link_options(${name} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()

# The functions each gateway library registers, for the loader.
set_property(GLOBAL PROPERTY TREVAK_LOADER_LINES "")
function(trevak_loader_entry library entry)
  list(TRANSFORM ARGN PREPEND "\"")
  list(TRANSFORM ARGN APPEND "\"")
  list(JOIN ARGN " " names)
  set_property(GLOBAL APPEND PROPERTY TREVAK_LOADER_LINES
    "link(\"lib${library}.so\", \"${entry}\", [${names}])")
endfunction()
