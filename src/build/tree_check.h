// marbuild --check: what would fail the build of a source tree, found
// without building. Nothing is written, no library is loaded and no compiler
// is run: the tree's required files and folders, the kind of each source
// that becomes a library or a program, the compiler libraries and runtime
// files beside the program, fpc, and the place of the build log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "build/marbuild.h"
#include "build/options.h"

namespace build {

// What a source begins with: its heading word, "program", "library" or
// "unit", in small letters; "program" for a source without a heading, as
// Pascal takes it. Comments and compiler directives before it are passed
// over.
std::string PascalHeadingKind(std::string_view text);

// The problems, each as "marbuild: PATH: WHAT" for standard error; none
// when the tree would build as far as can be told.
std::vector<std::string> TreeProblems(const MarbuildOptions& options,
                                      const MarbuildServices& services);

// The problems of the cross toolchain that the
// Pascal library needs for -Win32, each as "marbuild: PATH: WHAT". The
// places are those the library searches: $QXKPD_WIN32_TOOLCHAIN alone when
// set, else "toolchain" beside the program, then the build tree's cache. A
// place holds a toolchain when one of its version folders has the cross
// compiler and its system unit; which version the library will ask for
// depends on the fpc it finds, which --check does not run.
std::vector<std::string> Win32ToolchainProblems(const MarbuildServices& services);

// Writes the problems to standard error (or, when there are none, one line
// on the console) and returns the exit code: 0 without problems, 1 with.
int CheckTree(const MarbuildOptions& options, const MarbuildServices& services);

}  // namespace build
