// The questions a caller answers about a site's identity.
//
// On first contact, as ssh asks when "the authenticity of host can't be
// established": the site's host and port and name, its certificate's
// SHA-256 fingerprint in the form `openssl x509 -fingerprint -sha256`
// prints, and the fingerprint of the key that signs its modules. Cancel is
// the default.
//
// When a pinned site shows another certificate or key, the call has
// stopped; the refusal says so, with Close as the default and "Trust the
// change…" beside it. That button leads to a second, explicit warning, the
// way browsers offer to go on past a certificate they cannot vouch for: it
// shows the fingerprints trusted before and those shown now, for the
// certificate and the module key, whichever changed, and "Do not trust" is
// its default and its Escape. Only its "Trust the new …" button means yes.
#pragma once

#include <QMessageBox>

#include <memory>

#include "hosts/terminal/bbsterm/known_sites.h"

namespace zeb::bbsterm {

std::unique_ptr<QMessageBox> MakeSiteConfirmation(const SiteIdentity& site, QWidget* parent);
// Asks (modal); true when the caller trusts the site.
bool ConfirmNewSite(const SiteIdentity& site, QWidget* parent);

// The refusal of a changed site: `reason` as the connection gave it. Its
// button "Trust the change…" has the object name "trustChange".
std::unique_ptr<QMessageBox> MakeChangedSiteRefusal(const QString& reason, QWidget* parent);
// The warning behind it; its yes has the object name "trust".
std::unique_ptr<QMessageBox> MakeChangedSiteWarning(const SiteChange& change, QWidget* parent);

// True when the box was answered with the button of that object name.
bool AnsweredWith(const QMessageBox& box, const char* buttonName);

}  // namespace zeb::bbsterm
