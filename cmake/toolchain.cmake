# make toolchain: the Win32 cross toolchain (an i386 Free Pascal compiler and
# its i386-win32 runtime units) that the Pascal library compiles -Win32
# requests with, made by scripts/win32_toolchain.sh from the Free Pascal
# sources of the machine (Debian's fpc-source) into ${QX_TOOLCHAIN_CACHE}/<fpc
# version>. It is made once; later runs find it and end at once.
#
# With the sources installed (QX_WIN32_TOOLCHAIN=AUTO finds them) the toolchain
# is part of every build, so make demo, make check and make package have it;
# without them a build leaves it out and the Win32 tests skip themselves.
set(QX_TOOLCHAIN_CACHE ${CMAKE_BINARY_DIR}/toolchain)
set(QX_WIN32_TOOLCHAIN AUTO CACHE STRING
    "Make the Win32 cross toolchain with every build: ON, OFF or AUTO (when fpc-source is installed)")

set(QX_WITH_TOOLCHAIN OFF)
if(QX_WIN32_TOOLCHAIN STREQUAL "AUTO")
  find_program(QX_FPC_FOR_TOOLCHAIN fpc)
  file(GLOB qx_fpc_sources /usr/share/fpcsrc/*/rtl/win32/system.pp)
  if(QX_FPC_FOR_TOOLCHAIN AND qx_fpc_sources)
    set(QX_WITH_TOOLCHAIN ON)
  else()
    message(STATUS "Win32 cross toolchain: left out (needs fpc and fpc-source)")
  endif()
elseif(QX_WIN32_TOOLCHAIN)
  set(QX_WITH_TOOLCHAIN ON)
endif()

set(qx_toolchain_all "")
if(QX_WITH_TOOLCHAIN)
  set(qx_toolchain_all ALL)
endif()
add_custom_target(toolchain ${qx_toolchain_all}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/win32_toolchain.sh ${QX_TOOLCHAIN_CACHE}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "The Win32 cross toolchain in ${QX_TOOLCHAIN_CACHE}"
  VERBATIM)
