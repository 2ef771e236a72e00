// The message files a caller may fetch or delete. The mail directory is
// shared by every caller and a fetch names its file by text alone, so the
// server serves a name only if a folder record sent to that caller named
// it. The names live in a per-caller list beside the folder index
// ("zeb%05ld.own"), written durably before the index is emptied, and a name
// leaves the list once its file has been fetched or deleted.
//
// The list is a text file of lines "NAME.001" (served) and "-NAME.001"
// (fetched or deleted since); it is rewritten without the dropped names
// whenever those outnumber the live ones. Changes are made under an
// exclusive lock on the list, so two sessions of one caller keep it whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeb::server {

// Adds the names (message file names, "NAME.001") and forces them to disk;
// one a line cannot hold (beginning with '-', holding a line break) is left
// out, so it is never served.
bool AddServedNames(const char* listPath, const std::vector<std::string>& names);
bool IsServedName(const char* listPath, std::string_view name);
void DropServedName(const char* listPath, std::string_view name);

}  // namespace zeb::server
