# SPDX-License-Identifier: Apache-2.0
# The install directories (GNUInstallDirs) and what follows from whether they
# lie under the install prefix, decided here once.
#
# Relative directories are mirrored in the build tree (VANTO_BUILD_LIBDIR,
# VANTO_BUILD_BINDIR), so that vanto-ctl finds the library through one RUNPATH
# relative to itself, $ORIGIN/VANTO_BINDIR_TO_LIBDIR, both there and installed.
# An absolute directory cannot be mirrored (VANTO_INSTALL_DIRS_UNDER_PREFIX is
# OFF): the build tree then keeps the library in lib/ and vanto-ctl names the
# installed library's directory as it is.
#
# VANTO_PC_LIBDIR and VANTO_PC_INCLUDEDIR are the directories as the pkg-config
# file names them: under its ${prefix} when relative, so that the file finds
# the prefix from its own place.
include(GNUInstallDirs)

if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VANTO_INSTALL_DIRS_UNDER_PREFIX OFF)
  set(VANTO_BUILD_LIBDIR "${PROJECT_BINARY_DIR}/lib")
  set(VANTO_BUILD_BINDIR "")
  set(VANTO_BINDIR_TO_LIBDIR "")
else()
  set(VANTO_INSTALL_DIRS_UNDER_PREFIX ON)
  set(VANTO_BUILD_LIBDIR "${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}")
  set(VANTO_BUILD_BINDIR "${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_BINDIR}")
  file(RELATIVE_PATH VANTO_BINDIR_TO_LIBDIR
    "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
endif()

foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VANTO_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VANTO_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
