# cmake -DBUILD=<build folder> -DSCRATCH=<folder> -DLIBDIR=<libdir> -DCPACK=<cpack>
#       -DDPKG_DEB=<dpkg-deb> -P package.cmake
# Makes the .tar.gz and the .deb, and looks inside them without installing
# anything: the .deb is unpacked into a scratch folder and its kalorix run.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${SCRATCH})
check(${CPACK} -G "TGZ\\;DEB" --config ${BUILD}/CPackConfig.cmake -B ${SCRATCH})
file(GLOB deb ${SCRATCH}/*.deb)
file(GLOB tgz ${SCRATCH}/*.tar.gz)
list(LENGTH deb debs)
list(LENGTH tgz tgzs)
if(NOT debs EQUAL 1 OR NOT tgzs EQUAL 1)
  message(FATAL_ERROR "expected one .deb and one .tar.gz in ${SCRATCH}, found [${deb}] [${tgz}]")
endif()

check(${DPKG_DEB} -x ${deb} ${SCRATCH}/root)
expect_layout(${SCRATCH}/root/usr ${LIBDIR})
expect_working_kalorix(${SCRATCH}/root/usr)

# Dependencies come from what the binaries link against (readline is linked
# into kalorix).
execute_process(COMMAND ${DPKG_DEB} -f ${deb} Depends OUTPUT_VARIABLE depends)
foreach(dependency libc6 libstdc\\+\\+)
  if(NOT depends MATCHES "(^|, )${dependency}")
    message(SEND_ERROR "the .deb does not depend on ${dependency}: Depends: ${depends}")
  endif()
endforeach()

# The .tar.gz holds the same tree under one top folder.
file(MAKE_DIRECTORY ${SCRATCH}/tgz)
check(${CMAKE_COMMAND} -E chdir ${SCRATCH}/tgz ${CMAKE_COMMAND} -E tar xf ${tgz})
file(GLOB top ${SCRATCH}/tgz/*)
expect_layout(${top} ${LIBDIR})
expect_working_kalorix(${top})
