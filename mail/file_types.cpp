// Media types and their file name extensions; see file_types.h.
#include "mail/file_types.h"

#include "platform/text/text.h"

namespace zeb::mail {
namespace {

// Maps media types to file name extensions and back with one table, searched from the top in both
// directions without regard to letter case. The order of the rows is therefore part of the data:
// the first row with a type decides its extension, and the first row with an extension decides its
// type. A new row for a type or extension already listed belongs below the existing one, unless it
// is meant to take over. TypeOfFileName cuts the extension off a name and uses the same search.
struct TypeExtension {
  std::string_view type;
  std::string_view extension;
};

// The first row of an extension is the type it gives back.
constexpr TypeExtension kTable[] = {
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/pjpeg", "jpg"},
    {"image/jpeg", "jpeg"},
    {"image/gif", "gif"},
    {"image/bmp", "bmp"},
    {"image/x-ms-bmp", "bmp"},
    {"image/x-bmp", "bmp"},
    {"image/tiff", "tiff"},
    {"image/tiff", "tif"},
    {"image/webp", "webp"},
    {"image/svg+xml", "svg"},
    {"image/x-icon", "ico"},
    {"image/vnd.microsoft.icon", "ico"},
    {"image/heic", "heic"},
    {"application/pdf", "pdf"},
    {"application/zip", "zip"},
    {"application/x-zip-compressed", "zip"},
    {"application/x-zip", "zip"},
    {"application/gzip", "gz"},
    {"application/x-gzip", "gz"},
    {"application/x-tar", "tar"},
    {"application/x-bzip2", "bz2"},
    {"application/x-xz", "xz"},
    {"application/zstd", "zst"},
    {"application/x-7z-compressed", "7z"},
    {"application/vnd.rar", "rar"},
    {"application/x-rar-compressed", "rar"},
    {"application/msword", "doc"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.ms-excel", "xls"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/vnd.ms-powerpoint", "ppt"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
    {"application/vnd.oasis.opendocument.text", "odt"},
    {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
    {"application/vnd.oasis.opendocument.presentation", "odp"},
    {"application/rtf", "rtf"},
    {"text/rtf", "rtf"},
    {"text/plain", "txt"},
    {"text/html", "html"},
    {"text/html", "htm"},
    {"text/csv", "csv"},
    {"text/xml", "xml"},
    {"application/xml", "xml"},
    {"application/json", "json"},
    {"text/calendar", "ics"},
    {"text/vcard", "vcf"},
    {"text/x-vcard", "vcf"},
    {"text/x-diff", "diff"},
    {"text/x-patch", "patch"},
    {"text/markdown", "md"},
    {"text/css", "css"},
    {"text/javascript", "js"},
    {"text/enriched", "txt"},
    {"text/rfc822-headers", "txt"},
    {"message/rfc822", "eml"},
    {"message/global", "eml"},
    {"message/news", "eml"},
    {"message/delivery-status", "txt"},
    {"message/disposition-notification", "txt"},
    {"application/pgp-signature", "asc"},
    {"application/pgp-encrypted", "asc"},
    {"application/pgp-keys", "asc"},
    {"application/pkcs7-signature", "p7s"},
    {"application/x-pkcs7-signature", "p7s"},
    {"application/pkcs7-mime", "p7m"},
    {"application/x-pkcs7-mime", "p7m"},
    {"application/ics", "ics"},
    {"audio/mpeg", "mp3"},
    {"audio/wav", "wav"},
    {"audio/x-wav", "wav"},
    {"audio/ogg", "ogg"},
    {"video/mp4", "mp4"},
    {"video/mpeg", "mpg"},
    {"video/quicktime", "mov"},
    {"video/x-msvideo", "avi"},
};

}  // namespace

std::string_view ExtensionOfType(std::string_view type) {
  // "image/jpeg" has rows for "jpg" and "jpeg" and gives "jpg", the upper one. The lower row
  // matters to TypeOfExtension, which would not know "jpeg" without it.
  for (const TypeExtension& row : kTable) {
    if (EqualsNoCase(row.type, type)) return row.extension;
  }
  // Empty stands for a type without a usual extension, and callers have to test for it; NameByType
  // then leaves out the dot as well.
  return {};
}

std::string_view TypeOfExtension(std::string_view extension) {
  // "jpg" stands beside both "image/jpeg" and "image/pjpeg" and gives the first. In the same way
  // "txt" gives "text/plain", though several later types share it.
  for (const TypeExtension& row : kTable) {
    if (EqualsNoCase(row.extension, extension)) return row.type;
  }
  // An unknown extension gets the general binary type, not an empty view. The table has no row for
  // that type, so ExtensionOfType gives nothing for it.
  return "application/octet-stream";
}

std::string_view TypeOfFileName(std::string_view name) {
  // The last dot counts, so "archive.tar.gz" is looked up as "gz" and gives "application/gzip". A
  // name such as ".pdf" has its dot in first place and is still looked up as "pdf".
  const std::size_t dot = name.rfind('.');
  // The second test catches a name that ends in its dot, which has no extension to look up.
  if (dot == std::string_view::npos || dot + 1 == name.size()) return "application/octet-stream";
  return TypeOfExtension(name.substr(dot + 1));
}

}  // namespace zeb::mail
