/*
 * Pins down ParseGroupOptions through tables of option texts: what it accepts, which of fpc's own
 * options it refuses, and what it refuses inside the linker value of -k. Each loop parses one row
 * with its own outputs under a SCOPED_TRACE, and since the checks are EXPECT, a failing row is
 * named and the later rows still run. The refusal tables compare the whole error text, so a change
 * of wording in the parser has to be made here too. The paths in the options are only text; no
 * file is opened.
 */
#include "kpd/group_options.h"

#include <gtest/gtest.h>

namespace qxkpd {
namespace {

// A row whose text must parse; options is the expected result in file order.
struct AcceptedCase {
  const char* label;
  const char* text;
  std::vector<std::string> options;
};

TEST(GroupOptionsTest, TakesOneOptionPerLine) {
  // Several rows sit just beside a refusal. -Cpathlon64 passes because the scan of the letters
  // after -C stops at p, before the a; -Cgis1048576 goes past g and i and stops at s. -k--oformat
  // passes because the rule for names beginning with o holds only after one dash, and oformat does
  // not begin any refused name. -k-M is a single letter, so it is not taken as short for Map. A
  // bare -k has an empty value and so no argument to refuse.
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
       "-Fi/src/inc\n-Fl/usr/lib/mysql\n-Fo/src/obj\n-fPIC\n-O-\n-Fw/src/feedback.wpo\n",
       {"-Fi/src/inc", "-Fl/usr/lib/mysql", "-Fo/src/obj", "-fPIC", "-O-", "-Fw/src/feedback.wpo"}},
      {"what a group needs of the linker: libraries, their folders, switches",
       "-k-lmysqlclient\n-k-L/usr/lib/mysql\n-k--as-needed -k-lz\n-k-z noexecstack\n"
       "-k-soname libkp.so\n-k-rpath=/opt/kp/lib\n-k-M\n-k--print-map\n-k--oformat=elf64-x86-64\n"
       "-k-T kp.ld\n-k--version-script=kp.map\n-k-Bsymbolic\n-k-e main\n-k\n",
       {"-k-lmysqlclient", "-k-L/usr/lib/mysql", "-k--as-needed -k-lz", "-k-z noexecstack",
        "-k-soname libkp.so", "-k-rpath=/opt/kp/lib", "-k-M", "-k--print-map",
        "-k--oformat=elf64-x86-64", "-k-T kp.ld", "-k--version-script=kp.map", "-k-Bsymbolic",
        "-k-e main", "-k"}},
      {"fpc's other linker switches",
       "-Xr/opt/kp/lib\n-XR/srv/root\n-Xm\n-Xt\n-FL/lib/ld.so\n",
       {"-Xr/opt/kp/lib", "-XR/srv/root", "-Xm", "-Xt", "-FL/lib/ld.so"}},
      {"code generation within the target; an a or b in the value of a letter is no switch",
       "-Cpathlon64\n-CfSSE3\n-Ccstdcall\n-CTcld\n-Cgis1048576\n-OpCOREAVX2\n-CPPACKRECORD=1\n"
       "-WC\n-Xd\n",
       {"-Cpathlon64", "-CfSSE3", "-Ccstdcall", "-CTcld", "-Cgis1048576", "-OpCOREAVX2",
        "-CPPACKRECORD=1", "-WC", "-Xd"}},
      {"the assembler file kept in the work folder, with its listings",
       "-a\n-alrtn\n-ap\n",
       {"-a", "-alrtn", "-ap"}},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts non-empty so that the comparison below fails if the parser adds to what it was given
    // instead of clearing it first.
    std::vector<std::string> options = {"left over"};
    GroupOptionsError error;
    EXPECT_TRUE(ParseGroupOptions(c.text, "MakeDB.fpcopt", &options, &error)) << error.text;
    EXPECT_EQ(options, c.options);
  }
}

// A row that must be refused, with its place, counted from 1, and the complete message.
struct RefusedCase {
  const char* text;
  int line;
  int column;
  const char* message;
};

TEST(GroupOptionsTest, RefusesWhatWouldMoveTheOutputsWidenTheBuildOrChangeItsTarget) {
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
      {"-FW/etc/feedback.wpo", 1, 1,
       "MakeDB.fpcopt:1: option -FW/etc/feedback.wpo is not allowed here (it would let fpc write "
       "outside the build)"},
      {"-FD/tmp/tools", 1, 1,
       "MakeDB.fpcopt:1: option -FD/tmp/tools is not allowed here (it would let fpc run programs "
       "from outside its installation)"},
      {"-XP/tmp/tools/", 1, 1,
       "MakeDB.fpcopt:1: option -XP/tmp/tools/ is not allowed here (it would let fpc run "
       "programs from outside its installation)"},
      {"-Xp/tmp/compilers", 1, 1,
       "MakeDB.fpcopt:1: option -Xp/tmp/compilers is not allowed here (it would let fpc run "
       "programs from outside its installation)"},
      {"-FC/tmp/rc", 1, 1,
       "MakeDB.fpcopt:1: option -FC/tmp/rc is not allowed here (it would let fpc run programs "
       "from outside its installation)"},
      {"-FR/tmp/reslinker", 1, 1,
       "MakeDB.fpcopt:1: option -FR/tmp/reslinker is not allowed here (it would let fpc run "
       "programs from outside its installation)"},
      {"-S2h\n-Tlinux # for the Win32 build too\n", 2, 1,
       "MakeDB.fpcopt:2: option -Tlinux is not allowed here (it would change the target the build "
       "names)"},
      {"-Twin32", 1, 1,
       "MakeDB.fpcopt:1: option -Twin32 is not allowed here (it would change the target the build "
       "names)"},
      {"\t-Pi386", 1, 2,
       "MakeDB.fpcopt:1: option -Pi386 is not allowed here (it would change the target the build "
       "names)"},
      {"-Px86_64", 1, 1,
       "MakeDB.fpcopt:1: option -Px86_64 is not allowed here (it would change the target the "
       "build names)"},
      {"-CaEABIHF", 1, 1,
       "MakeDB.fpcopt:1: option -CaEABIHF is not allowed here (it would change the target the "
       "build names)"},
      {"-Cb", 1, 1,
       "MakeDB.fpcopt:1: option -Cb is not allowed here (it would change the target the build "
       "names)"},
      {"-Cib", 1, 1,
       "MakeDB.fpcopt:1: option -Cib is not allowed here (it would change the target the build "
       "names)"},
      {"-Cg-aDEFAULT", 1, 1,
       "MakeDB.fpcopt:1: option -Cg-aDEFAULT is not allowed here (it would change the target the "
       "build names)"},
      {"-ao-o/etc/passwd", 1, 1,
       "MakeDB.fpcopt:1: option -ao-o/etc/passwd is not allowed here (it would let the assembler "
       "write outside the build)"},
      {"-alo--MD /tmp/kp.d", 1, 1,
       "MakeDB.fpcopt:1: option -alo--MD /tmp/kp.d is not allowed here (it would let the "
       "assembler write outside the build)"},
      {"-S2h\n @/etc/fpc.cfg", 2, 2,
       "MakeDB.fpcopt:2: @/etc/fpc.cfg is not an fpc option (options begin with \"-\")"},
      {"Other.pas", 1, 1,
       "MakeDB.fpcopt:1: Other.pas is not an fpc option (options begin with \"-\")"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Not compared below: after a refusal it can hold the options of earlier lines, such as -S2h
    // in the -Tlinux row.
    std::vector<std::string> options;
    GroupOptionsError error;
    EXPECT_FALSE(ParseGroupOptions(c.text, "MakeDB.fpcopt", &options, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, c.column);
    EXPECT_EQ(error.text, c.message);
  }
}

// fpc hands the value of -k to GNU ld, split at blanks, with quotes and
// backslashes removed; ld takes long options after one dash or two and any
// unambiguous abbreviation of their names.
TEST(GroupOptionsTest, RefusesLinkerArgumentsThatWriteFilesOrLoadCode) {
  // -Ma is refused as the beginning of Map, --out as that of output and --plugin-o as that of
  // plugin-opt. -oformat after one dash is read as -o with a value, while the accepted rows above
  // have --oformat. In --as-needed -Map=/etc/passwd the first argument passes and the second is
  // refused, so the parser must look at each one. The rows with quotes or a backslash turn into
  // -Map=/etc/passwd once those characters are dropped.
  const struct {
    const char* option;
    const char* reason;
  } cases[] = {
      {"-k-Map=/etc/passwd", "write outside the build"},
      {"-k--Map=/etc/passwd", "write outside the build"},
      {"-k-Map /etc/passwd", "write outside the build"},
      {"-k-Ma=/etc/passwd", "write outside the build"},
      {"-k--as-needed -Map=/etc/passwd", "write outside the build"},
      {"-k\"-Map=/etc/passwd\"", "write outside the build"},
      {"-k'-Map=/etc/passwd'", "write outside the build"},
      {"-k-\\Map=/etc/passwd", "write outside the build"},
      {"-k-o/etc/passwd", "write outside the build"},
      {"-k-o /etc/passwd", "write outside the build"},
      {"-k-oformat", "write outside the build"},
      {"-k--output=/etc/passwd", "write outside the build"},
      {"-k--out=/etc/passwd", "write outside the build"},
      {"-k--out-implib=/etc/libkp.a", "write outside the build"},
      {"-k--out-i=/etc/libkp.a", "write outside the build"},
      {"-k--output-def=/etc/kp.def", "write outside the build"},
      {"-k--dependency-file=/etc/kp.d", "write outside the build"},
      {"-k-dependency-file /etc/kp.d", "write outside the build"},
      {"-k--pdb=/etc/kp.pdb", "write outside the build"},
      {"-k-plugin /tmp/evil.so", "run code from outside the build"},
      {"-k--plugin=/tmp/evil.so", "run code from outside the build"},
      {"-k-plugin-opt=/tmp/evil", "run code from outside the build"},
      {"-k--plugin-o=/tmp/evil", "run code from outside the build"},
      {"-k--error-handling-script=/tmp/evil.sh", "run code from outside the build"},
      {"-k@/tmp/linker-options", "read its options from a file"},
      {"-k-lc @/tmp/linker-options", "read its options from a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    std::vector<std::string> options;
    GroupOptionsError error;
    EXPECT_FALSE(ParseGroupOptions(std::string("-S2h\n  ") + c.option + "  # linker\n",
                                   "MakeDB.fpcopt", &options, &error));
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.column, 3);
    EXPECT_EQ(error.text, std::string("MakeDB.fpcopt:2: option ") + c.option +
                              " is not allowed here (it would let the linker " + c.reason + ")");
  }
}

}  // namespace
}  // namespace qxkpd
