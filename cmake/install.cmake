# make install: the two programs, the compiler libraries and the runtime files
# in one program directory (marbuild loads its libraries and writes its log
# beside itself), links to the programs in bin/, the manual pages, and the
# sample source tree and sample installation in share/qxorvel/.
set(QX_PROGRAM_DIR lib/qxorvel)

install(TARGETS marbuild kprinstaller RUNTIME DESTINATION ${QX_PROGRAM_DIR})
install(TARGETS qxkpd10 qxrcd10 kpdll25 kpdll30 LIBRARY DESTINATION ${QX_PROGRAM_DIR})
# The Win32 cross toolchain beside the Pascal library, which looks for it there.
install(DIRECTORY ${QX_TOOLCHAIN_CACHE}/ DESTINATION ${QX_PROGRAM_DIR}/toolchain OPTIONAL
        USE_SOURCE_PERMISSIONS PATTERN ".making-*" EXCLUDE)
# And the script that makes it, for an installation whose fpc is of another version.
install(PROGRAMS scripts/win32_toolchain.sh DESTINATION ${QX_PROGRAM_DIR})
install(FILES man/marbuild.1 man/kprinstaller.1 DESTINATION share/man/man1)
# The empty folders Bin/ and OS/ of the tree are kept; their placeholders are not.
install(DIRECTORY samples/tree samples/installation DESTINATION share/qxorvel
        PATTERN .gitkeep EXCLUDE PATTERN .gitattributes EXCLUDE)

# Relative links, so that the installed tree can be moved as a whole. The
# programs find their directory through /proc/self/exe, which resolves them.
install(CODE "set(QX_PROGRAM_DIR ${QX_PROGRAM_DIR})")
install(CODE [[
  set(bin_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(MAKE_DIRECTORY "${bin_dir}")
  foreach(program marbuild kprinstaller)
    message(STATUS "Installing: ${bin_dir}/${program} -> ../${QX_PROGRAM_DIR}/${program}")
    file(CREATE_LINK "../${QX_PROGRAM_DIR}/${program}" "${bin_dir}/${program}" SYMBOLIC)
  endforeach()
]])
