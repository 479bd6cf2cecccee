/*
 * Checks ParseKpOptions on full option strings, on an empty one and on strings that it must
 * refuse.
 */
#include "kpd/kp_options.h"

#include <gtest/gtest.h>

namespace qxkpd {
namespace {

using Switches = std::vector<std::string>;

// In "-$I--T2" the first dash after "I" is the state sign and the second begins the next switch.
// -M, -OS2 and -T2 set fields only, which leaves four fpc switches; 256 KiB is 262144 bytes and
// 8192 KiB is 8388608.
TEST(KpOptionsTest, TheBuildsOs2LibraryString) {
  KpOptions options;
  std::string error;
  ASSERT_TRUE(ParseKpOptions(" -M-OS2-O3-$I--T2-%S256-%H8192", &options, &error)) << error;
  EXPECT_EQ(options.target, "OS2");
  EXPECT_EQ(options.unit_ext, ".KPU");
  EXPECT_EQ(options.app_type, 2);
  EXPECT_TRUE(options.make);
  EXPECT_EQ(options.optimize, 3);
  EXPECT_EQ(options.fpc_switches, (Switches{"-O3", "-Ci-", "-Cs262144", "-Ch8388608"}));
}

TEST(KpOptionsTest, TheWin32ProgramString) {
  KpOptions options;
  std::string error;
  ASSERT_TRUE(ParseKpOptions(" -M-WIN32-O3-$I--T1-%S256-%H8192", &options, &error)) << error;
  EXPECT_EQ(options.target, "WIN32");
  EXPECT_EQ(options.unit_ext, ".KPW");
  EXPECT_EQ(options.app_type, 1);
}

// A lower-case letter works like its capital, and the list follows the order of the string.
TEST(KpOptionsTest, LocalSwitchesAndLevels) {
  KpOptions options;
  std::string error;
  ASSERT_TRUE(ParseKpOptions("-$R+-$q--O0-B", &options, &error)) << error;
  EXPECT_EQ(options.fpc_switches, (Switches{"-Cr", "-Co-", "-O-", "-B"}));
  EXPECT_TRUE(options.build_all);
}

TEST(KpOptionsTest, AnEmptyStringMeansDefaults) {
  KpOptions options;
  std::string error;
  ASSERT_TRUE(ParseKpOptions("", &options, &error));
  EXPECT_EQ(options.target, "OS2");
  EXPECT_TRUE(options.fpc_switches.empty());
}

// Among these, "M" lacks its dash, "-$I" its state sign, and "-%S0" asks for a size of zero.
TEST(KpOptionsTest, RejectsWhatItDoesNotKnow) {
  const char* bad[] = {"-T12",           "-T3",    "-O5", "-$X-", "-%S0", "-%Sabc",
                       "-%H99999999999", "-LINUX", "M",   "-$I"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    KpOptions options;
    std::string error;
    EXPECT_FALSE(ParseKpOptions(text, &options, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace qxkpd
