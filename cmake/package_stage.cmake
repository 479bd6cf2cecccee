# Run by CPack between staging the install and packing it: Debian keeps its
# manual pages and changelogs compressed, with no file name or time stamp in
# the gzip header.
find_program(GZIP gzip REQUIRED)
file(GLOB man_pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/man/man*/*.[1-9]"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/doc/*/changelog")
foreach(page IN LISTS man_pages)
  execute_process(COMMAND ${GZIP} -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
