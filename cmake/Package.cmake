# ---- the Kalorix package, for toolbox authors ----------------------------------
include(CMakePackageConfigHelpers)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Kalorix)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KalorixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KalorixConfig.cmake
  INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KalorixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)  # the major version is the interface version
install(EXPORT KalorixTargets NAMESPACE Kalorix:: DESTINATION ${package_dir})
install(FILES
    ${PROJECT_BINARY_DIR}/KalorixConfig.cmake
    ${PROJECT_BINARY_DIR}/KalorixConfigVersion.cmake
    ${CMAKE_CURRENT_LIST_DIR}/KalorixToolbox.cmake
  DESTINATION ${package_dir})

# ---- packages: cpack -G "TGZ;DEB" in the build folder -------------------------
set(CPACK_PACKAGE_NAME trevak)
set(CPACK_PACKAGE_VENDOR "trevak developers")
set(CPACK_PACKAGE_CONTACT "trevak developers <trevak@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "kalorix stand-in host with the trevak toolbox and its CMake package")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Dependencies from what the binaries link against; the host libraries are
# the package's own, found through their $ORIGIN run paths.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
