# Builds the Debian package into an empty DIR, so that the one .deb there is
# this build's:  cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DDIR=... -P
file(REMOVE_RECURSE "${DIR}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${DIR}"
                COMMAND_ERROR_IS_FATAL ANY)
