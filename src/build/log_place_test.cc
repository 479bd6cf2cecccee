#include "build/log_place.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_file_system.h"

namespace build {
namespace {

MarbuildOptions Options(std::optional<std::string> log_file = std::nullopt) {
  MarbuildOptions options;
  options.log_file = std::move(log_file);
  options.arguments = {"/src"};
  return options;
}

TEST(ChooseLogPlaceTest, BesideTheProgramUnlessItCannotTakeIt) {
  test_support::MemoryFileSystem fs;
  MarbuildServices services;
  services.program_file = "/usr/lib/qxorvel/marbuild";
  services.state_home = "/home/u/.local/state/";

  // Every folder writable (no check given), and a writable program folder.
  LogPlace place = ChooseLogPlace(fs, Options(), services, false);
  EXPECT_EQ(place.name, "/usr/lib/qxorvel/Marbuild");
  EXPECT_EQ(place.naming, LogName::kDesigned);
  EXPECT_FALSE(place.moved_from);
  services.can_create_in = [](const std::string& dir) { return dir != "/usr/lib/qxorvel/"; };
  // --log wins wherever the program lies.
  place = ChooseLogPlace(fs, Options("b.log"), services, false);
  EXPECT_EQ(place.name, "b.log");
  EXPECT_EQ(place.naming, LogName::kAsGiven);
  EXPECT_FALSE(place.moved_from);

  place = ChooseLogPlace(fs, Options(), services, false);
  EXPECT_EQ(place.name, "/home/u/.local/state/qxorvel/Marbuild");
  EXPECT_EQ(place.naming, LogName::kDesigned);
  EXPECT_EQ(place.moved_from, "/usr/lib/qxorvel/");
  EXPECT_FALSE(fs.Exists("/home/u/.local/state/qxorvel"));  // asked not to make folders
  EXPECT_EQ(LogFileName(place.name, fs, place.naming), "/home/u/.local/state/qxorvel/MARBUILD.LOG");

  ChooseLogPlace(fs, Options(), services, true);
  EXPECT_TRUE(fs.Exists("/home/u/.local/state/qxorvel"));

  // No state folder to go to: the designed place, which then fails as designed.
  services.state_home.clear();
  place = ChooseLogPlace(fs, Options(), services, false);
  EXPECT_EQ(place.name, "/usr/lib/qxorvel/Marbuild");
  EXPECT_FALSE(place.moved_from);
}

}  // namespace
}  // namespace build
