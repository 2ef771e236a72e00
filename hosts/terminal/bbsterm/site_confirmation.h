// The question a caller answers on first contact with a site, as ssh asks
// when "the authenticity of host can't be established": the site's host and
// port and name, its certificate's SHA-256 fingerprint in the form
// `openssl x509 -fingerprint -sha256` prints, and the fingerprint of the key
// that signs its modules. Cancel is the default.
#pragma once

#include <QMessageBox>

#include <memory>

#include "hosts/terminal/bbsterm/known_sites.h"

namespace zeb::bbsterm {

std::unique_ptr<QMessageBox> MakeSiteConfirmation(const SiteIdentity& site, QWidget* parent);
// Asks (modal); true when the caller trusts the site.
bool ConfirmNewSite(const SiteIdentity& site, QWidget* parent);

}  // namespace zeb::bbsterm
