#include "common/copy_placing.h"

#include "common/files.h"

namespace kpplugin {

bool PlaceCopies(FolderNames& folder, std::size_t count,
                 const std::function<CopyOrder(std::size_t)>& order,
                 const std::function<void(std::size_t, const CopyOrder&)>& placed,
                 std::string* error) {
  for (std::size_t i = 0; i < count; ++i) {
    const CopyOrder copy = order(i);
    if (!CopyFileReplacing(copy.source, folder, copy.name, error)) return false;
    placed(i, copy);
  }
  return true;
}

}  // namespace kpplugin
