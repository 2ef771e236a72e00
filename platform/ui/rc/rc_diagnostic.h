// What the resource compiler reports when a script or a picture is wrong:
// the file, the line (1-based; 0 when the fault belongs to the whole file)
// and a sentence. Printed as "file:line: message", the form editors and
// build logs jump to.
#pragma once

#include <string>

namespace zeb::rc {

struct Diagnostic {
  std::string file;
  int line = 0;
  std::string message;

  std::string ToString() const {
    if (line <= 0) return file + ": " + message;
    return file + ":" + std::to_string(line) + ": " + message;
  }
};

}  // namespace zeb::rc
