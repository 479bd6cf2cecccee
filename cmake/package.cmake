# make package: a Debian package of what make install lays out, for the
# prefix /usr. CPack stages the install and packs it; cmake/package_stage.cmake
# then compresses the manual pages in the staging directory, as Debian
# expects, while make install keeps them as they are.
set(QX_PACKAGE_MAINTAINER "QXOrvel maintainers <qxorvel@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qxorvel-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${QX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "QXOrvel build and install tools")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "marbuild rebuilds the QXOrvel Pascal development system from its source tree\n"
  "with the compiler libraries QXKPD10.DLL (through Free Pascal) and QXRCD10.DLL;\n"
  "kprinstaller points the sample projects of an installation at the standard\n"
  "directories of its ORVEL.INI. A sample source tree and a sample installation\n"
  "are in /usr/share/qxorvel. A Win32 cross toolchain of Free Pascal is\n"
  "included, so that marbuild -Win32 builds real Windows programs.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# QXKPD10.DLL runs fpc, which needs the compiled runtime units.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fp-compiler, fp-units-rtl")
# The sources make the Win32 cross toolchain anew for another fpc version
# (win32_toolchain.sh); Wine runs the Windows programs of a Win32 build.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fpc-source, wine")

# dpkg-shlibdeps finds the shared libraries the programs and compiler
# libraries link; CPack picks the ELF files out with file(1).
find_program(QX_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(QX_FILE_COMMAND file)
if(QX_DPKG_SHLIBDEPS AND QX_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # What dpkg-shlibdeps gives for a build with g++ 12 on Debian 12.
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         ", libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 5.2)")
endif()

set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_stage.cmake)
include(CPack)
