// A small tmpfs mounted for one test and taken away after it (as root only).
#pragma once

#include <string>

namespace test_support {

class TmpfsMount {
 public:
  // Mounts a tmpfs with `options` (such as "size=64k") on `dir`, made first.
  TmpfsMount(const std::string& dir, const std::string& options);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return why_not_.empty(); }
  // Why it is not mounted, for a skipped test.
  const std::string& why_not() const { return why_not_; }

 private:
  std::string dir_;
  std::string why_not_;
};

}  // namespace test_support
