#include "common/copy_placing.h"

#include <unistd.h>

#include <vector>

#include "common/files.h"
#include "common/workers.h"

namespace kpplugin {
namespace {

// How many copies a helper thread more is worth.
constexpr std::size_t kCopiesPerHelper = 4;

}  // namespace

bool PlaceCopies(FolderNames& folder, std::size_t count,
                 const std::function<CopyOrder(std::size_t)>& order,
                 const std::function<void(std::size_t, const CopyOrder&)>& placed,
                 std::string* error) {
  // The data of each copy goes into a temporary file of the folder on a few
  // threads; the copies then take their names in order on this thread, which
  // alone changes `folder`.
  std::vector<CopyOrder> orders(count);
  std::vector<std::string> temps(count);
  ForEachOnWorkers(count, kCopiesPerHelper, [&](std::size_t i) {
    orders[i] = order(i);
    if (!CopyToTemporary(orders[i].source, folder.dir(), orders[i].name, &temps[i])) {
      temps[i].clear();
    }
  });
  for (std::size_t i = 0; i < count; ++i) {
    const CopyOrder& copy = orders[i];
    const bool ok = temps[i].empty() ? CopyFileReplacing(copy.source, folder, copy.name, error)
                                     : MoveFileReplacing(temps[i], folder, copy.name, error);
    if (!ok) {
      for (std::size_t j = i; j < count; ++j) {
        if (!temps[j].empty()) unlink(temps[j].c_str());
      }
      return false;
    }
    placed(i, copy);
  }
  return true;
}

}  // namespace kpplugin
