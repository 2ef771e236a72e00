// One delivery; see deliver.h.
#include "site/delivery/deliver.h"

#include "proto/folder_record.h"
#include "site/delivery/folder_append.h"
#include "site/delivery/message_store.h"
#include "site/delivery/recipient.h"
#include "site/delivery/summary.h"
#include "site/delivery/user_database.h"

namespace zeb::site {

// Each step returns its own failure at once, so an unknown recipient is refused before any input
// is read or a file made.
Outcome Deliver(const DeliveryRequest& request, FileHandle input, const BaseNameSource& names) {
  SitePaths site;
  if (Outcome read = ReadSitePaths(request.overrides, &site); !read.ok()) return read;
  std::int32_t userId = -1;
  const SiteUsers users{.registerPath = RegisterPath(site),
                        .usersFile = request.usersFile,
                        .userDatabase = SiteUserDatabase(),
                        .settings = kSettingsFile};
  if (Outcome resolved = ResolveRecipient(request.recipient, users, &userId); !resolved.ok()) {
    return resolved;
  }
  StoredMessage message;
  if (Outcome stored = StoreMessage(input, MailDirectory(site), names, &message); !stored.ok()) {
    return stored;
  }
  // Made from the stored message, because the record carries the base name the store settled on
  // and a summary of the message's head.
  const proto::FolderRecordBytes record =
      proto::MakeFolderRecord(message.baseName, proto::kStatusNew, MessageSummary(message.head));
  // The index is written last, so a record never names a message that isn't stored yet.
  Outcome appended = AppendFolderRecord(FolderIndexPath(site, userId), record);
  // Without its record the stored file would be left behind unlisted; the caller still gets the
  // append's failure.
  if (!appended.ok()) RemoveMessage(message);
  return appended;
}

}  // namespace zeb::site
