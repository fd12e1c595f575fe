# cmake -DPREFIX=<installed prefix> -DSOURCE=<toolbox source> -DSCRATCH=<folder>
#       -DGENERATOR=... -DMAKE_PROGRAM=... -DC_COMPILER=... -DC_FLAGS=... -DLINKER_FLAGS=...
#       -DNM=<nm> -DCHECK_EXPORTS=<check_exports.cmake>
#       -P outside_toolbox.cmake
# Builds a toolbox of its own against the installed package, the way a
# toolbox author does, then loads it into the installed kalorix.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${SCRATCH})
check(${CMAKE_COMMAND} -S ${SOURCE} -B ${SCRATCH} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}"
      "-DCMAKE_MODULE_LINKER_FLAGS=${LINKER_FLAGS}")
check(${CMAKE_COMMAND} --build ${SCRATCH})

set(kalorix ${PREFIX}/bin/kalorix)
set(library ${SCRATCH}/toolbox/libmybox.so)
expect_run(COMMAND ${kalorix} -e "link(\"${library}\", \"mybox\", \"twice\"); twice(21), c_sum(3, 8)"
  STDOUT "ans = 42\nans = 11\n")
expect_run(COMMAND ${kalorix} -e "link(\"${library}\", \"mybox\", \"twice\"); twice(\"a\")" STATUS 1
  STDERR "error 999: twice: Wrong type for input argument #1: A scalar expected.\n")
# The exports and the loader that the package's function wrote.
check(${CMAKE_COMMAND} -DNM=${NM} -DLIBRARY=${library} "-DEXPORTS=mybox\\;kal_twice" -P ${CHECK_EXPORTS})
expect_run(COMMAND ${kalorix} --toolbox ${SCRATCH}/toolbox -e "twice(-0.25)" STDOUT "ans = -0.5\n")
expect_run(COMMAND ${kalorix} --toolbox ${SCRATCH}/toolbox -e "c_sum(3, 8)" STATUS 1
  STDERR "error 4: Undefined variable or function: c_sum.\n")
