// The first-contact question; see site_confirmation.h.
#include "hosts/terminal/bbsterm/site_confirmation.h"

#include <QPushButton>

namespace zeb::bbsterm {

// Builds the question apart from showing it, so that its texts and buttons can be read without a
// modal loop. Cancel is both the default and the escape button, so neither Enter on the fresh box
// nor Esc accepts the site. ConfirmNewSite shows the box and waits for the answer.
std::unique_ptr<QMessageBox> MakeSiteConfirmation(const SiteIdentity& site, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setIcon(QMessageBox::Question);
  box->setWindowTitle(QObject::tr("New site"));
  box->setText(QObject::tr("The authenticity of the site at %1 (\"%2\") can't be established.")
                   .arg(site.site, site.siteName.toHtmlEscaped()));
  box->setInformativeText(
      QObject::tr("Certificate SHA-256 fingerprint:\n%1\n\nModule-signing key fingerprint:\n%2\n\n"
                  "Compare them with what the site's sysop published. Trust this site and "
                  "connect? bbsterm will remember it and refuse it should either change.")
          .arg(site.CertificateFingerprint(), site.KeyFingerprint()));
  box->setTextFormat(Qt::PlainText);
  QPushButton* trust = box->addButton(QObject::tr("&Trust and connect"), QMessageBox::AcceptRole);
  QPushButton* cancel = box->addButton(QMessageBox::Cancel);
  trust->setObjectName(QStringLiteral("trust"));
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  return box;
}

bool ConfirmNewSite(const SiteIdentity& site, QWidget* parent) {
  const std::unique_ptr<QMessageBox> box = MakeSiteConfirmation(site, parent);
  box->exec();
  // Goes by the clicked button's role and not by the result of exec(), which is no standard button
  // code for a custom button. No clicked button counts as a refusal.
  return box->clickedButton() != nullptr &&
         box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

}  // namespace zeb::bbsterm
