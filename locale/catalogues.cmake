# cmake -DMODE=update|check -DSOURCE_DIR=<tree> -DWORK=<folder> -DXGETTEXT=... -DMSGMERGE=...
#       -DMSGATTRIB=... -DMSGCAT=... -P catalogues.cmake
# Extracts every message of the sources with xgettext, one template per domain:
#   kalorix         gettext() in the host and the toolbox (the host's default domain)
#   toolbox_trevak  dgettext("toolbox_trevak", ...) in the toolbox
# update: msgmerge brings locale/<domain>/*.po up to date with the templates.
# check:  fails naming each message that a catalogue leaves untranslated or fuzzy.
# Formats that a gateway reports untranslated never pass through either call,
# so they are not extracted; locale/<domain>/reported_untranslated.pot keeps
# those that a catalogue translates anyway, so that tests can show the
# translation is not used.
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE host_sources ${SOURCE_DIR}/host/*.cpp ${SOURCE_DIR}/host/*.hxx)
file(GLOB_RECURSE toolbox_sources
  ${SOURCE_DIR}/kal_gateway/*.c ${SOURCE_DIR}/kal_gateway/*.h
  ${SOURCE_DIR}/kal_gateway/*.cpp ${SOURCE_DIR}/kal_gateway/*.hxx)
list(SORT host_sources)
list(SORT toolbox_sources)
set(kalorix_sources ${host_sources} ${toolbox_sources})
set(kalorix_keywords --keyword=gettext --keyword=gettext_noop)
set(toolbox_trevak_sources ${toolbox_sources})
set(toolbox_trevak_keywords --keyword=dgettext:2)

file(MAKE_DIRECTORY ${WORK})
set(failures "")
foreach(domain kalorix toolbox_trevak)
  set(pot ${WORK}/${domain}.pot)
  # File names relative to the tree, so that the catalogues do not depend on where it is.
  list(TRANSFORM ${domain}_sources REPLACE "^${SOURCE_DIR}/" "")
  execute_process(
    COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword ${${domain}_keywords}
            --add-location=file --package-name=trevak --output=${pot} ${${domain}_sources}
    WORKING_DIRECTORY ${SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
  set(kept ${SOURCE_DIR}/locale/${domain}/reported_untranslated.pot)
  if(EXISTS ${kept})
    execute_process(COMMAND ${MSGCAT} --use-first --add-location=file --output-file=${pot} ${pot} ${kept}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(GLOB catalogues ${SOURCE_DIR}/locale/${domain}/*.po)
  foreach(po IN LISTS catalogues)
    get_filename_component(language ${po} NAME_WE)
    if(MODE STREQUAL "update")
      execute_process(COMMAND ${MSGMERGE} --quiet --update --backup=none --add-location=file ${po} ${pot}
                      COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND ${MSGATTRIB} --no-obsolete --add-location=file --output-file=${po} ${po}
                      COMMAND_ERROR_IS_FATAL ANY)
      continue()
    endif()
    set(merged ${WORK}/${domain}.${language}.po)
    execute_process(COMMAND ${MSGMERGE} --quiet --output-file=${merged} ${po} ${pot} COMMAND_ERROR_IS_FATAL ANY)
    foreach(kind untranslated only-fuzzy)
      execute_process(COMMAND ${MSGATTRIB} --${kind} --no-obsolete --no-location ${merged}
                      OUTPUT_VARIABLE missing COMMAND_ERROR_IS_FATAL ANY)
      string(REPLACE ";" "<semicolon>" missing "${missing}")  # messages become list items
      string(REGEX MATCHALL "\nmsgid \"[^\n]*(\n\"[^\n]*)*" messages "${missing}")
      string(REPLACE "only-" "" label ${kind})
      foreach(message IN LISTS messages)
        string(REGEX REPLACE "^\nmsgid " "" message "${message}")
        string(REPLACE "\"\n\"" "" message "${message}")
        string(REPLACE "<semicolon>" ";" message "${message}")
        if(NOT message STREQUAL "\"\"")
          string(APPEND failures "  ${domain}/${language}.po, ${label}: ${message}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Messages of the sources without a translation (run the pot target, then translate):\n${failures}")
endif()
