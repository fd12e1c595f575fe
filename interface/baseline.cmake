# The host's binary interface against its baseline: the description abidw
# (of abigail-tools) gives of the probe library, which reaches everything
# host_interface/ declares, against baseline.abi, recorded under the
# interface version in recorded_version.
#   cmake -DMODE=check|record -DABIDW=... -DABIDIFF=... -DHEADERS=<host_interface>
#         -DBASELINE=<this folder> -DVERSION=<interface version> -DPROBE=<probe library> -P baseline.cmake
# check: fails on any difference, or on a version the baseline was not
# recorded under, saying what to do.
# record: writes the baseline anew; when the interface changed, only under a
# new version, so that a forgotten bump cannot be recorded away.
set(how "bump KALORIX_INTERFACE_VERSION in host_interface/kalorix_version.h, then record the baseline again with `cmake --build <build folder> --target interface_baseline` (see the README)")

execute_process(COMMAND ${ABIDW} --headers-dir ${HEADERS} --drop-private-types --no-corpus-path --no-comp-dir-path
                        --no-show-locs --no-elf-needed --out-file described.abi ${PROBE}
  RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "abidw could not describe ${PROBE}: ${error}")
endif()
execute_process(COMMAND ${ABIDIFF} ${BASELINE}/baseline.abi described.abi
  RESULT_VARIABLE changed OUTPUT_VARIABLE report ERROR_VARIABLE report)
file(STRINGS ${BASELINE}/recorded_version recorded)

if(MODE STREQUAL "check")
  if(NOT changed EQUAL 0)
    message(FATAL_ERROR "${report}\nThe host's binary interface differs from its baseline (above): a gateway built against the old headers would break. ${how}.")
  endif()
  if(NOT recorded STREQUAL VERSION)
    message(FATAL_ERROR "The baseline was recorded under interface version ${recorded}, and the headers say ${VERSION}: record it again with `cmake --build <build folder> --target interface_baseline`.")
  endif()
elseif(MODE STREQUAL "record")
  if(NOT changed EQUAL 0 AND recorded STREQUAL VERSION)
    message(FATAL_ERROR "${report}\nThe interface changed (above) under the same version ${VERSION}: ${how}.")
  endif()
  file(COPY_FILE described.abi ${BASELINE}/baseline.abi)
  file(WRITE ${BASELINE}/recorded_version "${VERSION}\n")
  message("recorded the interface of version ${VERSION} in ${BASELINE}")
else()
  message(FATAL_ERROR "MODE must be check or record")
endif()
