// Many copies placed in one folder: their data is copied on a few threads,
// and the copies take their names one by one, in order, on the calling
// thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/folder_names.h"

namespace kpplugin {

struct CopyOrder {
  std::string source;
  std::string name;  // in the folder
};

// Places `count` copies in `folder` in order, each as CopyFileReplacing
// places it, the i-th from `order(i)`. `order` runs on the threads of the
// placing (also on several at once) and on the calling thread; `placed(i,
// order)` runs on the calling thread as soon as the i-th copy is in place. At
// the first copy that cannot be placed, false with `error`: the later copies
// are not placed, and nothing of them is left.
bool PlaceCopies(FolderNames& folder, std::size_t count,
                 const std::function<CopyOrder(std::size_t)>& order,
                 const std::function<void(std::size_t, const CopyOrder&)>& placed,
                 std::string* error);

}  // namespace kpplugin
