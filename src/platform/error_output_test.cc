/*
 * Pins the joined form of a reason line and the system's wording for two errno values.
 */
#include "platform/error_output.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform {
namespace {

TEST(ReasonLineTest, ProgramWhatAndReasonJoinedByColons) {
  EXPECT_EQ(ReasonLine("marbuild", "mkDir /src/Bin/OS2/", "No such file or directory"),
            "marbuild: mkDir /src/Bin/OS2/: No such file or directory");
  // An empty reason drops its colon as well, so the line does not end in ": ".
  EXPECT_EQ(ReasonLine("kprinstaller", "unknown option --x", ""),
            "kprinstaller: unknown option --x");
  const std::string long_path(400, 'p');
  EXPECT_EQ(ReasonLine("marbuild", long_path, "r"), "marbuild: " + long_path + ": r");  // never cut
}

TEST(SystemReasonTest, IsTheSystemsOwnText) {
  // These are the texts of the C locale, in which a program runs until it calls setlocale.
  EXPECT_EQ(SystemReason(ENOENT), "No such file or directory");
  EXPECT_EQ(SystemReason(ENOSPC), "No space left on device");
}

}  // namespace
}  // namespace platform
