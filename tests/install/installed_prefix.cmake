# cmake -DBUILD=<build folder> -DSCRATCH=<folder> -DLIBDIR=<libdir> -P installed_prefix.cmake
# Installs the build into a prefix, moves the prefix elsewhere, and checks that
# it holds what it should and that its kalorix works where it now stands.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${SCRATCH})
check(${CMAKE_COMMAND} --install ${BUILD} --prefix ${SCRATCH}/installed)
file(RENAME ${SCRATCH}/installed ${SCRATCH}/moved)
expect_layout(${SCRATCH}/moved ${LIBDIR})
expect_working_kalorix(${SCRATCH}/moved)
