/*
 * Checks ParseGroupOptions on texts held in memory; no options file is opened, and "MakeDB.fpcopt"
 * only serves as the name in the messages. One table lists texts that must be accepted, with the
 * exact options they give, and the other lists texts that must be refused, with the exact place
 * and wording.
 */
#include "kpd/group_options.h"

#include <gtest/gtest.h>

namespace qxkpd {
namespace {

// `options` is the complete list in the order of the text, so an extra or swapped option fails the
// row.
struct AcceptedCase {
  const char* label;
  const char* text;
  std::vector<std::string> options;
};

TEST(GroupOptionsTest, TakesOneOptionPerLine) {
  const AcceptedCase cases[] = {
      {"empty file", "", {}},
      {"blanks trimmed, blank lines and comments dropped",
       "# switches of the database group\n\n  -S2h  \n\t-dFROM_OPTIONS\t\n   # indented comment\n",
       {"-S2h", "-dFROM_OPTIONS"}},
      {"a comment after the option",
       "-Ci   # I/O checks on\n-vm5024# no blank: part of it\n",
       {"-Ci", "-vm5024# no blank: part of it"}},
      {"CR LF line ends, a byte order mark and no last line end",
       "\xEF\xBB\xBF-Sh\r\n\r\n-dKP_DB",
       {"-Sh", "-dKP_DB"}},
      {"blanks inside an option are kept", "-k-rpath /opt/kp\n", {"-k-rpath /opt/kp"}},
      {"letters are compared as fpc does: these are other options",
       "-Fi/src/inc\n-Fl/usr/lib/mysql\n-Fo/src/obj\n-fPIC\n-O-\n-FD/usr/bin\n",
       {"-Fi/src/inc", "-Fl/usr/lib/mysql", "-Fo/src/obj", "-fPIC", "-O-", "-FD/usr/bin"}},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts with an entry to show that the parser clears the list: even the empty file must end
    // with no options.
    std::vector<std::string> options = {"left over"};
    GroupOptionsError error;
    EXPECT_TRUE(ParseGroupOptions(c.text, "MakeDB.fpcopt", &options, &error)) << error.text;
    EXPECT_EQ(options, c.options);
  }
}

struct RefusedCase {
  const char* text;
  int line;
  int column;
  const char* message;
};

TEST(GroupOptionsTest, RefusesWhatWouldMoveTheOutputsOrWidenTheBuild) {
  const RefusedCase cases[] = {
      {"# outputs\n\n  -FU/x\n", 3, 3,
       "MakeDB.fpcopt:3: option -FU/x is not allowed here (it would move the outputs)"},
      {"-FE/tmp/else", 1, 1,
       "MakeDB.fpcopt:1: option -FE/tmp/else is not allowed here (it would move the outputs)"},
      {"-dOK\n-oOther\n", 2, 1,
       "MakeDB.fpcopt:2: option -oOther is not allowed here (it would rename the outputs)"},
      {"-sh", 1, 1,
       "MakeDB.fpcopt:1: option -sh is not allowed here (it would leave the outputs unmade)"},
      {"-Fu/usr/lib/fpc/3.2.2/units/x86_64-linux/fcl-db", 1, 1,
       "MakeDB.fpcopt:1: option -Fu/usr/lib/fpc/3.2.2/units/x86_64-linux/fcl-db is not allowed "
       "here (it would let fpc find units outside the build)"},
      {"-e/usr/lib/fpc/3.2.2/units/x86_64-linux/rtl-console", 1, 1,
       "MakeDB.fpcopt:1: option -e/usr/lib/fpc/3.2.2/units/x86_64-linux/rtl-console is not "
       "allowed here (it would let fpc find units outside the build)"},
      {"-Fe/tmp/errors.txt", 1, 1,
       "MakeDB.fpcopt:1: option -Fe/tmp/errors.txt is not allowed here (it would take fpc's "
       "messages away from the build)"},
      {"-Fr/usr/lib/fpc/msg/errord.msg", 1, 1,
       "MakeDB.fpcopt:1: option -Fr/usr/lib/fpc/msg/errord.msg is not allowed here (it would "
       "change the wording of fpc's messages)"},
      {"-S2h\n @/etc/fpc.cfg", 2, 2,
       "MakeDB.fpcopt:2: @/etc/fpc.cfg is not an fpc option (options begin with \"-\")"},
      {"Other.pas", 1, 1,
       "MakeDB.fpcopt:1: Other.pas is not an fpc option (options begin with \"-\")"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> options;
    GroupOptionsError error;
    EXPECT_FALSE(ParseGroupOptions(c.text, "MakeDB.fpcopt", &options, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, c.column);
    // The whole message is compared, so a reworded reason in the parser's table needs the same
    // change in these rows.
    EXPECT_EQ(error.text, c.message);
  }
}

}  // namespace
}  // namespace qxkpd
