# SPDX-License-Identifier: Apache-2.0
# The installed package: a CMake package configuration (find_package gives
# zel-vanto-secure::zel-vanto-secure and zel-vanto-secure::stamp) and a
# pkg-config file, both relocatable with the install prefix. Both declare the
# licence, whose text is installed with the documentation.
include(CMakePackageConfigHelpers)

set(VANTO_LICENSE "Apache-2.0")
set(VANTO_LICENSE_FILE "${CMAKE_INSTALL_DOCDIR}/LICENSE")
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(VANTO_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/zel-vanto-secure")
set(vanto_package_build_dir "${PROJECT_BINARY_DIR}/package")

install(EXPORT zel-vanto-secure-targets
  NAMESPACE zel-vanto-secure::
  FILE zel-vanto-secure-targets.cmake
  DESTINATION "${VANTO_PACKAGE_DIR}")
configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/zel-vanto-secureConfig.cmake.in"
  "${vanto_package_build_dir}/zel-vanto-secureConfig.cmake"
  INSTALL_DESTINATION "${VANTO_PACKAGE_DIR}")
write_basic_package_version_file(
  "${vanto_package_build_dir}/zel-vanto-secureConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion)
install(FILES
    "${vanto_package_build_dir}/zel-vanto-secureConfig.cmake"
    "${vanto_package_build_dir}/zel-vanto-secureConfigVersion.cmake"
  DESTINATION "${VANTO_PACKAGE_DIR}")

# The .pc file finds the prefix from its own place, so that an install with
# `cmake --install --prefix` elsewhere needs no reconfiguration.
set(vanto_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH vanto_pc_to_prefix "/prefix/${vanto_pc_dir}" "/prefix")
string(REGEX REPLACE "/$" "" vanto_pc_to_prefix "${vanto_pc_to_prefix}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/zel-vanto-secure.pc.in"
               "${vanto_package_build_dir}/zel-vanto-secure.pc" @ONLY)
install(FILES "${vanto_package_build_dir}/zel-vanto-secure.pc" DESTINATION "${vanto_pc_dir}")
