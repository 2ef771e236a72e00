// The site directory name; see site_dir.h.
#include "server/session/site_dir.h"

#include <string>

#include "platform/text/text.h"

namespace zeb::server {

void MakeSiteDir(char (&field)[kSiteDirField]) {
  const std::string_view code = FieldText(field);
  if (code.size() < 8) return;
  std::string name(code.substr(0, 8));
  name += '.';
  name += code.substr(8, 3);
  CopyText(field, name);
}

}  // namespace zeb::server
