// The questions about a site's identity; see site_confirmation.h.
#include "hosts/terminal/bbsterm/site_confirmation.h"

#include <QPushButton>

namespace zeb::bbsterm {
namespace {

// Picks one of three ready sentences by what changed. Whole sentences are passed in, not
// fragments, so that each can be translated on its own.
QString Both(const SiteChange& change, const QString& certificate, const QString& key,
             const QString& both) {
  switch (change.Part()) {
    case PinnedPart::Certificate:
      return certificate;
    case PinnedPart::SigningKey:
      return key;
    case PinnedPart::Both:
      break;
  }
  return both;
}

// "Trusted before: …\nShown now: …" for each part that changed.
QString Fingerprints(const SiteChange& change) {
  const SiteIdentity before = change.Before();
  const SiteIdentity after = change.After();
  QString text;
  if (change.CertificateChanged()) {
    text += QObject::tr("Certificate SHA-256 fingerprint\ntrusted before:\n%1\nshown now:\n%2\n\n")
                .arg(before.CertificateFingerprint(), after.CertificateFingerprint());
  }
  // There are three cases for the key: changed, so both fingerprints are shown; not seen in this
  // call, so the text says that it is still unknown; seen and unchanged, so nothing is added.
  if (change.KeyChanged()) {
    text += QObject::tr("Module-signing key fingerprint\ntrusted before: %1\nshown now: %2\n\n")
                .arg(before.KeyFingerprint(), after.KeyFingerprint());
  } else if (!change.signingKey) {
    text += QObject::tr(
        "The site ended the call before it showed its module-signing key; should that have "
        "changed too, bbsterm asks again on the next call.\n\n");
  }
  return text;
}

}  // namespace

// Only builds the box and leaves showing it to the caller, who owns it through the returned
// pointer, even when it also has a parent.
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
  // Cancel is both the default and the Escape button, so pressing Enter or Escape by habit does
  // not trust the site.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  return box;
}

// Shows the question and blocks in a nested event loop until it is answered. True only for the
// trust button.
bool ConfirmNewSite(const SiteIdentity& site, QWidget* parent) {
  const std::unique_ptr<QMessageBox> box = MakeSiteConfirmation(site, parent);
  box->exec();
  // Asks for the clicked button's role, because exec() returns an opaque value for a custom
  // button. No clicked button counts as a refusal.
  return box->clickedButton() != nullptr &&
         box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

std::unique_ptr<QMessageBox> MakeChangedSiteRefusal(const QString& reason, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(QObject::tr("The site has changed"));
  // The reason is shown literally; anything in it that looks like markup is not rendered.
  box->setTextFormat(Qt::PlainText);
  box->setText(reason);
  // An action, not an acceptance: pressing it does not by itself make this box report consent. The
  // object name lets AnsweredWith recognize the button whatever language its label is in.
  QPushButton* change = box->addButton(QObject::tr("&Trust the change…"), QMessageBox::ActionRole);
  change->setObjectName(QStringLiteral("trustChange"));
  QPushButton* close = box->addButton(QMessageBox::Close);
  box->setDefaultButton(close);
  box->setEscapeButton(close);
  return box;
}

// The box that asks for consent to the change itself. Its text, its fingerprints and the label of
// its trust button all follow from the same SiteChange, so they name the same parts.
std::unique_ptr<QMessageBox> MakeChangedSiteWarning(const SiteChange& change, QWidget* parent) {
  const QString site = change.trusted.pin.site;
  auto box = std::make_unique<QMessageBox>(parent);
  box->setIcon(QMessageBox::Critical);
  box->setWindowTitle(QObject::tr("Trust the changed site?"));
  box->setTextFormat(Qt::PlainText);
  // Both picks the sentence first and the address is filled in afterwards, so each of the three
  // must contain %1.
  box->setText(Both(change, QObject::tr("The site at %1 shows a certificate you have not trusted."),
                    QObject::tr("The site at %1 signs its module with a key you have not trusted."),
                    QObject::tr("The site at %1 shows a certificate and a module-signing key you "
                                "have not trusted."))
                   .arg(site));
  box->setInformativeText(
      Fingerprints(change) +
      QObject::tr("Someone who intercepts the connection shows new fingerprints too. Trust them "
                  "only if they are the ones the site's sysop published; bbsterm then "
                  "forgets those trusted before."));
  // The label says exactly what will be trusted: the certificate, the key or both.
  QPushButton* trust = box->addButton(
      Both(change, QObject::tr("Trust the new &certificate"), QObject::tr("Trust the new &key"),
           QObject::tr("Trust the new &certificate and key")),
      QMessageBox::AcceptRole);
  trust->setObjectName(QStringLiteral("trust"));
  QPushButton* keep = box->addButton(QObject::tr("&Do not trust"), QMessageBox::RejectRole);
  keep->setObjectName(QStringLiteral("doNotTrust"));
  // As in the other boxes, Enter and Escape lead to the answer that changes nothing.
  box->setDefaultButton(keep);
  box->setEscapeButton(keep);
  return box;
}

// Compares object names such as "trust" or "trustChange", not labels, which are translated. False
// when no button was clicked, so an unanswered box never counts as a yes.
bool AnsweredWith(const QMessageBox& box, const char* buttonName) {
  const QAbstractButton* clicked = box.clickedButton();
  return clicked != nullptr && clicked->objectName() == QLatin1String(buttonName);
}

}  // namespace zeb::bbsterm
