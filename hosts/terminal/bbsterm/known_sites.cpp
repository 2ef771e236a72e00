// The caller's pins of the sites called; see known_sites.h.
#include "hosts/terminal/bbsterm/known_sites.h"

#include <QFile>
#include <QList>

#include "hosts/link/module_signature.h"
#include "hosts/terminal/bbsterm/atomic_file.h"

namespace zeb::bbsterm {
namespace {

// Turns one line of the file into a pin, or into nothing for a blank line, a comment or a line
// that does not read as a pin. Find relies on the empty result to pass over such lines while still
// counting them.
std::optional<SitePin> ParsePin(const QByteArray& line) {
  const QByteArray trimmed = line.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith('#')) return std::nullopt;
  // simplified() folds each run of white space into one blank, so extra blanks between the columns
  // make no empty fields and a well-formed pin splits into exactly three.
  const QList<QByteArray> fields = trimmed.simplified().split(' ');
  if (fields.size() != 3) return std::nullopt;
  const auto certificate = link::ParseHex32(fields[1].toStdString());
  const auto key = link::ParseHex32(fields[2].toStdString());
  // Both values must parse; a line with one good digest is no pin at all.
  if (!certificate || !key) return std::nullopt;
  return SitePin{
      .site = QString::fromUtf8(fields[0]), .certificate = *certificate, .signingKey = *key};
}

// The inverse of ParsePin. The line ends in a newline, which Add needs and Replace cuts off again.
QByteArray FormatPin(const SitePin& pin) {
  return pin.site.toUtf8() + ' ' + QByteArray::fromStdString(link::Hex(pin.certificate)) + ' ' +
         QByteArray::fromStdString(link::Hex(pin.signingKey)) + '\n';
}

// The whole file; empty when it does not exist. False when it exists and
// cannot be read.
bool ReadWhole(const QString& path, QByteArray* bytes) {
  QFile file(path);
  // A missing file counts as an empty one and leaves *bytes untouched, so callers pass in an empty
  // array.
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) return false;
  *bytes = file.readAll();
  return true;
}

}  // namespace

QString SiteOf(const QString& host, quint16 port) {
  const QString shown = host.contains(':') ? '[' + host + ']' : host;
  return shown + ':' + QString::number(port);
}

QString ColonHex(std::span<const std::uint8_t> bytes) {
  QString text;
  for (const std::uint8_t byte : bytes) {
    if (!text.isEmpty()) text += ':';
    // Width 2 with '0' as fill keeps the leading zero of small bytes: 0x0f gives "0F", not "F".
    text += QStringLiteral("%1").arg(byte, 2, 16, QChar('0')).toUpper();
  }
  return text;
}

QString SiteIdentity::CertificateFingerprint() const {
  return ColonHex(certificate);
}

QString SiteIdentity::KeyFingerprint() const {
  return QString::fromStdString(link::KeyFingerprint(signingKey));
}

// Reads the file anew on each call, so changes by hand or by another bbsterm are seen. A file that
// cannot be read gives nothing, just as a site without a pin does.
std::optional<KnownSites::Entry> KnownSites::Find(const QString& site) const {
  QByteArray bytes;
  if (!ReadWhole(file_, &bytes)) return std::nullopt;
  const QList<QByteArray> lines = bytes.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const std::optional<SitePin> pin = ParsePin(lines[i]);
    if (pin && pin->site == site) return Entry{.pin = *pin, .line = static_cast<int>(i + 1)};
  }
  return std::nullopt;
}

bool KnownSites::Add(const SitePin& pin, QString* error) const {
  QByteArray bytes;
  // Checked apart from Find, which cannot tell an unreadable file from a missing pin. Going on
  // with empty bytes would replace the existing file by one holding the new pin alone.
  if (!ReadWhole(file_, &bytes)) {
    if (error != nullptr) *error = QStringLiteral("cannot read %1").arg(file_);
    return false;
  }
  if (Find(pin.site)) {
    if (error != nullptr)
      *error = QStringLiteral("%1 is pinned already in %2").arg(pin.site, file_);
    return false;
  }
  // A last line without a newline is ended first; otherwise the new pin would run on in the same
  // line and neither would parse.
  if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes += '\n';
  return WriteFileAtomically(file_, bytes + FormatPin(pin), error);
}

bool KnownSites::Replace(const SitePin& trusted, const SitePin& replacement, QString* error) const {
  QByteArray bytes;
  if (!ReadWhole(file_, &bytes)) {
    if (error != nullptr) *error = QStringLiteral("cannot read %1").arg(file_);
    return false;
  }
  const std::optional<Entry> now = Find(trusted.site);
  // The site's current pin must equal the one the caller was shown, in certificate and key. A site
  // that has no pin any more fails in the same way.
  if (!now || now->pin.certificate != trusted.certificate ||
      now->pin.signingKey != trusted.signingKey) {
    if (error != nullptr)
      *error = QStringLiteral("the pin of %1 in %2 changed meanwhile").arg(trusted.site, file_);
    return false;
  }
  QList<QByteArray> lines = bytes.split('\n');
  SitePin pin = replacement;
  // The line keeps the site name it was found under, whatever name the replacement carries.
  pin.site = trusted.site;
  // Entry lines count from 1 and the list from 0. The newline of FormatPin is cut off because
  // join() puts one between the lines; leaving it would add a blank line.
  lines[now->line - 1] = FormatPin(pin).chopped(1);
  // split and join on the same character undo each other, so the other lines, and a missing
  // newline at the end, come out unchanged.
  return WriteFileAtomically(file_, lines.join('\n'), error);
}

// Words the text for one or both parts: the verb and "one" or "ones" follow the number. The line
// is the one Find reported, counted from 1.
QString ChangedPinMessage(PinnedPart part, const QString& site, const KnownSites& known, int line) {
  const bool both = part == PinnedPart::Both;
  const QString what = both ? QStringLiteral("certificate and module-signing key")
                       : part == PinnedPart::Certificate ? QStringLiteral("certificate")
                                                         : QStringLiteral("module-signing key");
  // All values go into a single arg() call, which fills the places in one pass, so a % in the site
  // or file name is not taken for a place marker. That form accepts only strings, hence
  // QString::number for the line.
  return QStringLiteral(
             "The %1 of the site at %2 %3 not the %4 you trusted before. Someone may be "
             "intercepting the connection, or the site has a new %1. The connection was "
             "stopped.\n\nIf the site's sysop told you of the change, compare the new "
             "fingerprints with the ones he published before you trust them: \"Trust the "
             "change…\" shows both and replaces line %5 of %6.")
      .arg(what, site, both ? QStringLiteral("are") : QStringLiteral("is"),
           both ? QStringLiteral("ones") : QStringLiteral("one"), QString::number(line),
           known.file());
}

// Meant for a change in which at least one part differs; with neither changed the answer would be
// SigningKey.
PinnedPart SiteChange::Part() const {
  if (CertificateChanged() && KeyChanged()) return PinnedPart::Both;
  return CertificateChanged() ? PinnedPart::Certificate : PinnedPart::SigningKey;
}

// Without a key from the site, the trusted key is carried over, so accepting a new certificate
// does not lose the pinned key.
SitePin SiteChange::Replacement() const {
  return SitePin{.site = trusted.pin.site,
                 .certificate = certificate,
                 .signingKey = signingKey.value_or(trusted.pin.signingKey)};
}

SiteIdentity SiteChange::Before() const {
  return SiteIdentity{.site = trusted.pin.site,
                      .siteName = siteName,
                      .certificate = trusted.pin.certificate,
                      .signingKey = trusted.pin.signingKey};
}

// Built from Replacement(), so the fingerprints shown to the caller are those of the pin that
// would be stored. A key the site did not show appears unchanged from Before().
SiteIdentity SiteChange::After() const {
  const SitePin pin = Replacement();
  return SiteIdentity{.site = pin.site,
                      .siteName = siteName,
                      .certificate = pin.certificate,
                      .signingKey = pin.signingKey};
}

}  // namespace zeb::bbsterm
