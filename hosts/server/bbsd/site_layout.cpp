// The layout of a bbsd site; see site_layout.h.
#include "hosts/server/bbsd/site_layout.h"

#include <filesystem>
#include <system_error>

namespace zeb::bbsd {

SiteLayout LayoutOf(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path path = fs::absolute(dir.empty() ? "." : dir, error);
  if (error) path = dir;
  std::string root = path.lexically_normal().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return SiteLayout{root};
}

}  // namespace zeb::bbsd
