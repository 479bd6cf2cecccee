/*
 * Works out, from a source root, a target and a plan of what the test tree holds, the compile
 * requests and log records a build should produce. Layout turns root and target into full
 * directory paths, and the request builders combine these with the plan's script names in build
 * order. ExpectLog derives its compile sections from those same builders, so a changed request
 * changes the expected log with it. ExpectedBlock and ExpectedOptions then give the bytes and the
 * option text for a single request. Nothing here touches the disk or keeps state between calls.
 */
#include "expected_build.h"

#include <stdexcept>

namespace marbuild_test {

// Paths are plain concatenation, so the root must end in exactly one "/": "src" becomes "src/",
// "src/" stays, and an empty root becomes "/". Later entries build on earlier ones, as os_lib_dir
// does on os_dir, so the order of the assignments matters. With "src" and "OS2", os_lib_dir is
// "src/OS/OS2/Lib/".
Layout::Layout(const std::string& root, const std::string& target_os)
    : source(root.empty() || root.back() != '/' ? root + "/" : root), target(target_os) {
  // Any target but "OS2" gets the second set of extensions, while the directories take the
  // target's text unchecked.
  const bool os2 = target == "OS2";
  resource_ext = os2 ? ".KRF" : ".KRW";
  unit_ext = os2 ? ".KPU" : ".KPW";
  const std::string& s = source;
  const std::string t = target + "/";
  os_dir = s + "OS/" + t;
  os_lib_dir = os_dir + "Lib/";
  bin_target_dir = s + "Bin/" + t;
  lib_source_dir = s + "Library/Source/";
  rtl_source_dir = lib_source_dir + "RTL/";
  rtl_target_source_dir = rtl_source_dir + t;
  compnt_source_dir = lib_source_dir + "Compnt/";
  db_source_dir = lib_source_dir + "DB/";
  mysql_source_dir = db_source_dir + "MySQL/";
  dialog_source_dir = lib_source_dir + "Dialog/";
  internet_source_dir = lib_source_dir + "Internet/";
  lib_rc_source_dir = lib_source_dir + "RC/";
  kpcc_source_dir = lib_source_dir + "KPCC/";
  tp70_source_dir = lib_source_dir + "TP70/";
  multimedia_source_dir = lib_source_dir + "MultiMedia/";
  lib_output_dir = s + "Library/Output/";
  lib_output_target_dir = lib_output_dir + t;
  compiler_output_dir = s + "Compiler/Output/";
  compiler_output_target_dir = compiler_output_dir + t;
  compiler_source_dir = s + "Compiler/Source/";
  compiler_share_dir = compiler_source_dir + "SHARE/";
  compiler_pas_dir = compiler_source_dir + "PAS/";
  compiler_rc_dir = compiler_source_dir + "RC/";
  compiler_hlp_dir = compiler_source_dir + "HLP/";
  ide_source_dir = s + "IDE/Source/";
  ide_lib_source_dir = ide_source_dir + "QXOrvD/";
  ide_output_dir = s + "IDE/Output/";
  ide_output_target_dir = ide_output_dir + t;
}

namespace {

// The library and include lists stay empty; `mode` keeps its default, which ExpectedOptions
// ignores for a resource script.
Request Resource(const std::string& dir, const std::string& name, const std::string& out_dir) {
  Request request;
  request.pascal = false;
  request.source = dir + name;
  request.out_dir = out_dir;
  return request;
}

Request Pascal(const std::string& source, const std::string& out_dir, const std::string& lib_dirs,
               const std::string& inc_src_dirs, int mode = 2) {
  // Filled by position: the four texts share one type, so reordering the fields of Request would
  // still compile but swap them.
  return Request{true, source, out_dir, lib_dirs, inc_src_dirs, mode};
}

std::vector<Request> Resources(const std::string& dir, const std::vector<std::string>& names,
                               const std::string& out_dir) {
  std::vector<Request> requests;
  for (const std::string& name : names) requests.push_back(Resource(dir, name, out_dir));
  return requests;
}

std::vector<std::string> RecordsOf(const std::vector<Request>& requests) {
  std::vector<std::string> records;
  for (const Request& request : requests) {
    for (const std::string& record : RequestRecords(request)) records.push_back(record);
  }
  return records;
}

std::string CopyRecord(const std::string& source, const std::string& target) {
  return "Copy:" + source + " --> " + target;
}

// Writes no terminating NUL: the block must already be zeroed, and the limit of 255 leaves the
// last byte of a 256-byte slot at 0. The offset is not checked, so the text must fit in the block
// from there.
void PutText(std::vector<uint8_t>* block, size_t offset, const std::string& text) {
  if (text.size() > 255) throw std::invalid_argument("text too long for a slot: " + text);
  for (size_t i = 0; i < text.size(); ++i) (*block)[offset + i] = static_cast<uint8_t>(text[i]);
}

}  // namespace

std::vector<Request> LibraryResourceRequests(const Layout& dirs, const BuildPlan& plan) {
  return Resources(dirs.lib_rc_source_dir, plan.library_scripts, dirs.lib_output_target_dir);
}

// Each group has the library output directory as both its output and its library path. MakeRTL has
// the longest include list: its three directories take 62 characters plus three times the root. A
// root of 71 characters with its "/" gives 275, which PutText refuses.
std::vector<Request> LibraryRequests(const Layout& d) {
  const std::string& out = d.lib_output_target_dir;
  const std::string src = d.lib_source_dir;
  return {
      Pascal(src + "MakeRTL", out, out,
             d.rtl_source_dir + ";" + d.rtl_target_source_dir + ";" + d.lib_rc_source_dir),
      Pascal(src + "MakeTP70", out, out, d.tp70_source_dir),
      Pascal(src + "MakeKPCC", out, out, d.kpcc_source_dir),
      Pascal(src + "MakeDB", out, out, d.db_source_dir + ";" + d.mysql_source_dir),
      Pascal(src + "MakeCompnt", out, out, d.compnt_source_dir),
      Pascal(src + "MakeDialog", out, out, d.dialog_source_dir),
      Pascal(src + "MakeInternet", out, out, d.internet_source_dir),
      Pascal(src + "MakeMultiMedia", out, out, d.multimedia_source_dir),
      Pascal(src + "MakeRest", out, out, d.tp70_source_dir),
  };
}

// Each source path repeats its name as folder and file, without an extension. Only QXKPC10 also
// searches the IDE sources.
std::vector<Request> CompilerFileRequests(const Layout& d) {
  const std::string& out = d.compiler_output_target_dir;
  const std::string& lib = d.lib_output_target_dir;
  const std::string& share = d.compiler_share_dir;
  return {
      Pascal(d.compiler_pas_dir + "QXKPD10/QXKPD10", out, lib, share),
      Pascal(d.compiler_hlp_dir + "QXHLPD10/QXHLPD10", out, lib, share),
      Pascal(d.compiler_rc_dir + "QXRCD10/QXRCD10", out, lib, share),
      Pascal(d.compiler_pas_dir + "QXKPC10/QXKPC10", out, lib, share + ";" + d.ide_source_dir),
      Pascal(d.compiler_hlp_dir + "QXHLPC10/QXHLPC10", out, lib, share),
      Pascal(d.compiler_rc_dir + "QXRCC10/QXRCC10", out, lib, share),
      Pascal(d.compiler_source_dir + "QXKPDB10/QXKPDB10", out, lib, share),
  };
}

std::vector<Request> IDEResourceRequests(const Layout& dirs, const BuildPlan& plan) {
  return Concat(
      {Resources(dirs.ide_lib_source_dir, plan.ide_library_scripts, dirs.ide_output_target_dir),
       Resources(dirs.ide_source_dir, plan.ide_scripts, dirs.ide_output_target_dir)});
}

// Both programs take the library and the compiler output as library path, joined by ";". QXOrvel
// alone is compiled in mode 1, which changes its option string.
std::vector<Request> IDERequests(const Layout& d) {
  const std::string lib = d.lib_output_target_dir + ";" + d.compiler_output_target_dir;
  return {
      Pascal(d.ide_lib_source_dir + "QXOrvD", d.ide_output_target_dir, lib,
             d.ide_source_dir + ";" + d.ide_lib_source_dir),
      Pascal(d.ide_source_dir + "QXOrvel", d.ide_output_target_dir, lib, d.ide_source_dir, 1),
  };
}

std::vector<Request> AllRequests(const Layout& dirs, const BuildPlan& plan) {
  return Concat({LibraryResourceRequests(dirs, plan), LibraryRequests(dirs),
                 CompilerFileRequests(dirs), IDEResourceRequests(dirs, plan), IDERequests(dirs)});
}

// A resource script gives two records, a Pascal compile five. The Pascal labels are padded to ten
// characters so that the values line up.
std::vector<std::string> RequestRecords(const Request& request) {
  if (!request.pascal) return {std::string(11, '-'), "Compile: " + request.source};
  return {std::string(40, '-'), "InvokeKPC:" + request.source, "Out:      " + request.out_dir,
          "Lib:      " + request.lib_dirs, "IncSrcdir:" + request.inc_src_dirs};
}

ExpectedLog ExpectLog(const Layout& d, const BuildPlan& plan) {
  ExpectedLog log;
  const std::string log_file = plan.program_dir + "MARBUILD.LOG";
  log.start = {"Log gestartet: " + log_file};
  log.stop = {"Log gestoppt: " + log_file};

  log.check_directories = {"Checke Verzeichnisse"};
  // Parents come before their children, and each directory gets its "mkDir" record whether or not
  // it exists.
  for (const std::string& dir :
       {d.compiler_output_dir, d.compiler_output_target_dir, d.ide_output_dir,
        d.ide_output_target_dir, d.lib_output_dir, d.lib_output_target_dir, d.bin_target_dir,
        d.os_dir, d.os_lib_dir}) {
    log.check_directories.push_back("mkDir:" + dir);
    for (const std::string& cleaned : plan.cleaned) {
      // Entries of `cleaned` must match the table's path exactly, final "/" included; others add
      // nothing. The record drops that "/": "mkDir:src/Bin/OS2/" is followed by
      // "DelDir:src/Bin/OS2".
      if (cleaned == dir)
        log.check_directories.push_back("DelDir:" + dir.substr(0, dir.size() - 1));
    }
  }

  log.copy_kpdll = {"Copy KPDLL-Files"};
  for (const std::string library : {"KPDLL25.DLL", "KPDLL30.DLL"}) {
    // Leaving the loop is enough because the optional library is last. The section has three
    // records without it and five with it.
    if (library == "KPDLL30.DLL" && !plan.kpdll30) break;
    log.copy_kpdll.push_back(CopyRecord(plan.program_dir + library, d.bin_target_dir + library));
    log.copy_kpdll.push_back(
        CopyRecord(plan.program_dir + library, d.compiler_output_target_dir + library));
  }

  log.library_resources = RecordsOf(LibraryResourceRequests(d, plan));
  log.libraries = RecordsOf(LibraryRequests(d));
  // Of the compile sections, only this one has a heading: 1 + 7 * 5 = 36 records.
  log.compiler_files = Concat({{"Compile CompilerPas-Files"}, RecordsOf(CompilerFileRequests(d))});
  log.ide_resources = RecordsOf(IDEResourceRequests(d, plan));
  log.ide = RecordsOf(IDERequests(d));

  // The heading is expected even when there are no units to copy.
  log.unit_libs = {"Copy KPU-Libs in to Output-Dir"};
  for (const std::string& unit : plan.units) {
    log.unit_libs.push_back(CopyRecord(d.lib_output_target_dir + unit, d.os_lib_dir + unit));
  }
  log.to_bin = {"Copy QXOrvel in to BIN-Dir"};
  // KPDLL25.DLL goes to the Bin directory a second time here, now from the compiler output where
  // the earlier step put it. The mixed case of the extensions is part of the record text.
  for (const std::string name : {"QXHLPC10.exe", "QXRCC10.exe", "QXKPC10.exe", "KPDLL25.DLL",
                                 "QXHLPD10.dll", "QXRCD10.dll", "QXKPD10.dll", "QXKPDB10.DLL"}) {
    log.to_bin.push_back(CopyRecord(d.compiler_output_target_dir + name, d.bin_target_dir + name));
  }
  for (const std::string name : {"QXOrvD.DLL", "QXOrvel.EXE"}) {
    log.to_bin.push_back(CopyRecord(d.ide_output_target_dir + name, d.bin_target_dir + name));
  }
  return log;
}

// A section added to ExpectedLog must be listed here too, in build order, or it drops out of the
// full log.
std::vector<std::string> ExpectedLog::All() const {
  return Concat({start, check_directories, copy_kpdll, library_resources, libraries, compiler_files,
                 ide_resources, ide, unit_libs, to_bin, stop});
}

std::vector<uint8_t> ExpectedBlock(const Request& request, const std::string& options) {
  std::vector<uint8_t> block(2340, 0);
  // 201 fits in one byte, so bytes 5 to 7 stay 0; a value above 255 would need them as well.
  if (request.pascal) block[4] = 201;  // little-endian 32-bit 201
  PutText(&block, 32, request.source);
  PutText(&block, 544, request.out_dir);
  PutText(&block, 1312, options);
  // For a resource script the slots at 288 and 1824 stay zero, even if the request carries lists.
  if (request.pascal) {
    PutText(&block, 288, request.lib_dirs);
    PutText(&block, 1824, request.inc_src_dirs);
  }
  return block;
}

// The leading space belongs to the Pascal strings only. Mode 1 gives "-T1" and any other mode
// "-T2"; apart from that the two strings for a target are the same.
std::string ExpectedOptions(const Request& request, const std::string& target) {
  const bool os2 = target == "OS2";
  if (!request.pascal) return os2 ? "-OS2" : "-WIN32";
  if (request.mode == 1) {
    return os2 ? " -M-OS2-O3-$I--T1-%S256-%H8192" : " -M-WIN32-O3-$I--T1-%S256-%H8192";
  }
  return os2 ? " -M-OS2-O3-$I--T2-%S256-%H8192" : " -M-WIN32-O3-$I--T2-%S256-%H8192";
}

}  // namespace marbuild_test
