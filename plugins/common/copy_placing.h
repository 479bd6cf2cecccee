// Many copies placed in one folder: what each copy takes that holds none of
// the folder's locks (telling its source and name, filling an unnamed file
// of the folder) is done on a few threads ahead of its placing, and the
// copies take their names one by one, in order, on the calling thread.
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

// Places `count` copies in `folder`, each as PlaceStagedCopy places it, the
// i-th from `order(i)`. `order` runs on the threads of the placing (also on
// several at once) and on the calling thread; `placed(i, order)` runs on the
// calling thread as soon as the i-th copy is in place, in order. At the first
// copy that cannot be placed, false with `error`: the later copies are not
// placed, and what was staged for them goes.
bool PlaceCopies(FolderNames& folder, std::size_t count,
                 const std::function<CopyOrder(std::size_t)>& order,
                 const std::function<void(std::size_t, const CopyOrder&)>& placed,
                 std::string* error);

}  // namespace kpplugin
