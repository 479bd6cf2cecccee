// The file operations of the build. Each writes its log record before it
// acts, so the last record names the action that failed; none of them stops
// the build: failure shows in the result, and a copy or directory that could
// not be made leaves its reason line in the run's Reasons. An interrupted run
// makes them fail (a copy gives up between two blocks) or, for the deletes,
// stop.
#pragma once

#include <string>

#include "build/build_run.h"

namespace build {

// Writes Label + ":" + Text as one log record.
void LogAction(BuildRun& run, const std::string& Label, const std::string& Text);

// Copies Source to Target, replacing it.
bool CopyFile(BuildRun& run, const std::string& Source, const std::string& Target);

// Makes sure the directory exists (one level is created); with Clean, the
// plain files directly inside an existing one are deleted.
bool MakeDir(BuildRun& run, const std::string& Path, bool Clean);

// Deletes the plain files directly inside Dir (given without a final "/").
void DeleteDirFiles(BuildRun& run, const std::string& Dir);

}  // namespace build
