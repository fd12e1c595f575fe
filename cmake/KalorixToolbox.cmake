# Building a kalorix toolbox: a folder of gateway libraries with the
# loader.kal that kalorix runs to link them (`kalorix --toolbox DIR`).
# trevak's own toolbox is built with these functions, and find_package(Kalorix)
# hands the same ones to a toolbox of one's own.
#
# kalorix_add_gateway_library(<name> [ENTRY <name>] SOURCES <file>...
#                             EXPORTS <symbol>... FUNCTIONS <function>...
#                             [HELP <file>...])
#   Builds lib<name>.so, which a host opens and nothing links against, against
#   Kalorix::api. Its entry bears its name (ENTRY may only repeat it). It
#   exports the entry and EXPORTS and nothing else (a version script written
#   here), and the toolbox's loader.kal gets the line that links it and
#   registers FUNCTIONS through the entry. Once built, the host links it the
#   same way (target <name>_registers, part of the default build), so that a
#   name under FUNCTIONS that the entry does not register fails the build.
#   HELP files (Markdown: a "## " section per group of functions, each
#   function named by a line "- `call`: synopsis") go into the toolbox's help/
#   folder, and loader.kal binds each once (bindhelp), for help("NAME").
#   Once every library is known, at the end of configuring, the help files
#   of all of them are read together: a function they document that is under
#   no library's FUNCTIONS fails, and a name under FUNCTIONS that none
#   documents is warned of, one line each.
#   Link further libraries with target_link_libraries(<name> PRIVATE ...).
#
# kalorix_add_check(<name> FILES <file>...)
#   A CTest test that runs the checked scripts (kalorix --check) with this
#   toolbox loaded.
#
# kalorix_add_toolbox_catalogue(<domain> <language> <po file>)
#   Compiles a message catalogue into the toolbox's locale/ folder and has
#   loader.kal bind <domain> to it.
#
# The built toolbox folder, once a library is added:
#   get_property(folder GLOBAL PROPERTY KALORIX_TOOLBOX_DIRECTORY)
#
# Where things go, read at a toolbox's first call:
#   KALORIX_TOOLBOX_OUTPUT_DIRECTORY  the built toolbox (default <build>/toolbox)
#   KALORIX_TOOLBOX_INSTALL_DIR       its place in an install
#                                     (default <libdir>/<project name>)
#   KALORIX_TOOLBOX_RPATH             the libraries' run path (default $ORIGIN,
#                                     so they find libraries beside them)
#   KALORIX_HOST                      the kalorix executable target that checks
#                                     a built library (default Kalorix::kalorix)
include_guard(GLOBAL)
include(GNUInstallDirs)

function(_kalorix_toolbox_folders)
  if(NOT DEFINED KALORIX_TOOLBOX_OUTPUT_DIRECTORY)
    set(KALORIX_TOOLBOX_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/toolbox PARENT_SCOPE)
  endif()
  if(NOT DEFINED KALORIX_TOOLBOX_INSTALL_DIR)
    set(KALORIX_TOOLBOX_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/${PROJECT_NAME} PARENT_SCOPE)
  endif()
  if(NOT DEFINED KALORIX_TOOLBOX_RPATH)
    set(KALORIX_TOOLBOX_RPATH "$ORIGIN" PARENT_SCOPE)
  endif()
  if(NOT DEFINED KALORIX_HOST)
    set(KALORIX_HOST Kalorix::kalorix PARENT_SCOPE)
  endif()
endfunction()

# loader.kal is written, and the help checked, once every library and
# catalogue is known: at the end of the top folder, in the order of the calls.
function(_kalorix_loader_line line)
  get_property(deferred GLOBAL PROPERTY _KALORIX_LOADER_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY _KALORIX_LOADER_DEFERRED TRUE)
    # A deferred call reads its arguments when it runs: hand it the values now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _kalorix_finish_toolbox
      [[${KALORIX_TOOLBOX_OUTPUT_DIRECTORY}]] [[${KALORIX_TOOLBOX_INSTALL_DIR}]])")
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY _KALORIX_LOADER_LINES "${line}\n")
  set_property(GLOBAL PROPERTY KALORIX_TOOLBOX_DIRECTORY ${KALORIX_TOOLBOX_OUTPUT_DIRECTORY})
endfunction()

function(_kalorix_finish_toolbox folder destination)
  get_property(body GLOBAL PROPERTY _KALORIX_LOADER_LINES)
  file(CONFIGURE OUTPUT ${folder}/loader.kal CONTENT
    "# Loads the ${PROJECT_NAME} toolbox into kalorix. Written by the build;\n# paths are relative to this file's folder.\n${body}")
  install(FILES ${folder}/loader.kal DESTINATION ${destination})
  _kalorix_check_help_names()
endfunction()

# The help files against the functions of all the toolbox's libraries, as one
# help file may serve several.
function(_kalorix_check_help_names)
  get_property(functions GLOBAL PROPERTY _KALORIX_FUNCTIONS)
  get_property(files GLOBAL PROPERTY _KALORIX_HELP_FILES)
  set(documented "")
  set(unknown 0)
  foreach(file IN LISTS files)
    _kalorix_read_help(${file} "${functions}" in_file unknown_in_file)
    list(APPEND documented ${in_file})
    math(EXPR unknown "${unknown} + ${unknown_in_file}")
  endforeach()
  foreach(function IN LISTS functions)
    if(NOT function IN_LIST documented)
      get_property(library GLOBAL PROPERTY _KALORIX_LIBRARY_OF_${function})
      message(NOTICE "warning: ${function}, under FUNCTIONS of ${library}, has no help: no help file of the toolbox documents it")
    endif()
  endforeach()
  if(unknown)
    message(FATAL_ERROR "kalorix_add_gateway_library: the help documents functions that no library lists under FUNCTIONS (above): list each under its library's, or correct the help")
  endif()
endfunction()

# Reads a help file as kalorix's help reader does: a line "- `call`: synopsis"
# documents the name before the "(" of call, after any "outputs =", and a
# line "# " or "## " opens a section. Gives in <out_documented> the functions
# it documents, and reports each other name it documents, counted in
# <out_unknown>.
function(_kalorix_read_help file functions out_documented out_unknown)
  file(READ ${file} text)
  # One list element per line: ";", "[", "]" and "\" would split or join
  # them, so they are held as control characters until shown.
  set(held 59 91 93 92)  # their codes
  set(placeholders 1 2 3 4)
  _kalorix_swap_characters(text held placeholders)
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  set(heading "")
  set(documented "")
  set(unknown 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^##? ")
      string(REGEX REPLACE "\r$" "" heading "${line}")
    endif()
    if(NOT line MATCHES "^- `")
      continue()
    endif()
    string(SUBSTRING "${line}" 3 -1 call)
    string(FIND "${call}" "`:" end)
    string(FIND "${call}" "(" paren)
    if(end EQUAL -1 OR paren EQUAL -1 OR paren GREATER end)
      continue()
    endif()
    string(SUBSTRING "${call}" 0 ${paren} name)
    string(REGEX REPLACE "^.*=" "" name "${name}")
    string(STRIP "${name}" name)
    if(name STREQUAL "")
      continue()
    elseif(name IN_LIST functions)
      list(APPEND documented ${name})
    else()
      set(report "${file}:${number}: error: the section \"${heading}\" documents ${name}, which is under no FUNCTIONS of the toolbox's libraries")
      _kalorix_swap_characters(report placeholders held)
      message(NOTICE "${report}")
      math(EXPR unknown "${unknown} + 1")
    endif()
  endforeach()
  set(${out_documented} "${documented}" PARENT_SCOPE)
  set(${out_unknown} ${unknown} PARENT_SCOPE)
endfunction()

# Replaces in <variable> each character of the codes <from> by the one of
# the same place in <to>.
function(_kalorix_swap_characters variable from to)
  foreach(old new IN ZIP_LISTS ${from} ${to})
    string(ASCII ${old} old)
    string(ASCII ${new} new)
    string(REPLACE "${old}" "${new}" ${variable} "${${variable}}")
  endforeach()
  set(${variable} "${${variable}}" PARENT_SCOPE)
endfunction()

function(kalorix_add_gateway_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "ENTRY" "SOURCES;EXPORTS;FUNCTIONS;HELP")
  if(NOT ARG_SOURCES OR NOT ARG_FUNCTIONS OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kalorix_add_gateway_library(${name}): needs SOURCES and FUNCTIONS, and nothing else but ENTRY, EXPORTS and HELP")
  endif()
  if(ARG_ENTRY AND NOT ARG_ENTRY STREQUAL name)
    message(FATAL_ERROR "kalorix_add_gateway_library(${name}): ENTRY ${ARG_ENTRY} cannot be: the host calls the entry of lib${name}.so by the library's name, ${name}")
  endif()
  _kalorix_toolbox_folders()

  set(symbols ${name} ${ARG_EXPORTS})
  list(JOIN symbols "; " symbols)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global: ${symbols};\n  local: *;\n};\n")

  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Kalorix::api)
  _kalorix_toolbox_target(${name} ${script})

  set_property(GLOBAL APPEND PROPERTY _KALORIX_FUNCTIONS ${ARG_FUNCTIONS})
  foreach(function IN LISTS ARG_FUNCTIONS)
    set_property(GLOBAL PROPERTY _KALORIX_LIBRARY_OF_${function} ${name})
  endforeach()
  list(TRANSFORM ARG_FUNCTIONS REPLACE "(.+)" "\"\\1\"")
  list(JOIN ARG_FUNCTIONS " " names)
  _kalorix_loader_line("link(\"lib${name}.so\", \"${name}\", [${names}])")
  foreach(file IN LISTS ARG_HELP)
    _kalorix_toolbox_help(${file})
  endforeach()

  # The host refuses, naming it, a function the entry does not register, or
  # registers along with another; the stamp is written only when it passed.
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.registers)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${KALORIX_HOST} --no-toolbox -e "link(\"$<TARGET_FILE:${name}>\", \"${name}\", [${names}]);"
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${name} ${KALORIX_HOST}
    COMMENT "Checking that lib${name}.so registers its functions"
    VERBATIM)
  add_custom_target(${name}_registers ALL DEPENDS ${stamp})
endfunction()

# A help file into the toolbox's help/ folder, bound once by loader.kal
# however many libraries name it.
function(_kalorix_toolbox_help file)
  get_filename_component(file ${file} ABSOLUTE)
  get_filename_component(base ${file} NAME)
  get_property(bound GLOBAL PROPERTY _KALORIX_HELP_FILES)
  if(file IN_LIST bound)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _KALORIX_HELP_FILES ${file})
  configure_file(${file} ${KALORIX_TOOLBOX_OUTPUT_DIRECTORY}/help/${base} COPYONLY)
  install(FILES ${file} DESTINATION ${KALORIX_TOOLBOX_INSTALL_DIR}/help)
  _kalorix_loader_line("bindhelp(\"help/${base}\");")
endfunction()

function(kalorix_add_check name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "FILES")
  if(NOT ARG_FILES OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kalorix_add_check(${name}): needs FILES, and nothing else")
  endif()
  _kalorix_toolbox_folders()
  list(TRANSFORM ARG_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  add_test(NAME ${name}
    COMMAND ${KALORIX_HOST} --toolbox ${KALORIX_TOOLBOX_OUTPUT_DIRECTORY} --check ${ARG_FILES})
  set_tests_properties(${name} PROPERTIES TIMEOUT 60)
endfunction()

# A library of the toolbox folder: its exports from a version script, its run
# path, its install. Also for the shared libraries that gateways link against.
function(_kalorix_toolbox_target name script)
  _kalorix_toolbox_folders()
  set_target_properties(${name} PROPERTIES
    PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY ${KALORIX_TOOLBOX_OUTPUT_DIRECTORY}
    # One run path for the build and the install: a build path padded for a
    # later rewrite would hold empty entries, which mean the current folder.
    INSTALL_RPATH "${KALORIX_TOOLBOX_RPATH}"
    BUILD_WITH_INSTALL_RPATH ON
    LINK_DEPENDS ${script})
  target_link_options(${name} PRIVATE "LINKER:--version-script=${script}")
  # Under clang's sanitizers their runtime is in the executable alone, so a
  # library cannot be checked for undefined symbols on its own.
  if(NOT TREVAK_RUNTIME_IN_EXECUTABLE)
    target_link_options(${name} PRIVATE "LINKER:--no-undefined")
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION ${KALORIX_TOOLBOX_INSTALL_DIR})
endfunction()

# Compiles <po> into <folder>/<language>/LC_MESSAGES/<domain>.mo at build time
# and installs it under <destination>.
function(kalorix_compile_catalogue domain language po folder destination)
  find_program(KALORIX_MSGFMT msgfmt REQUIRED)
  get_filename_component(po ${po} ABSOLUTE)
  set(mo ${folder}/${language}/LC_MESSAGES/${domain}.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/${language}/LC_MESSAGES
    COMMAND ${KALORIX_MSGFMT} --check -o ${mo} ${po}
    DEPENDS ${po} VERBATIM)
  add_custom_target(catalogue_${domain}_${language} ALL DEPENDS ${mo})
  install(FILES ${mo} DESTINATION ${destination}/${language}/LC_MESSAGES)
endfunction()

function(kalorix_add_toolbox_catalogue domain language po)
  _kalorix_toolbox_folders()
  kalorix_compile_catalogue(${domain} ${language} ${po}
    ${KALORIX_TOOLBOX_OUTPUT_DIRECTORY}/locale ${KALORIX_TOOLBOX_INSTALL_DIR}/locale)
  get_property(bound GLOBAL PROPERTY _KALORIX_BOUND_DOMAINS)
  if(NOT domain IN_LIST bound)
    set_property(GLOBAL APPEND PROPERTY _KALORIX_BOUND_DOMAINS ${domain})
    _kalorix_loader_line("bindtextdomain(\"${domain}\", \"locale\");")
  endif()
endfunction()
