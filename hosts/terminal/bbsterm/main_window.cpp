// bbsterm's main window; see main_window.h.
#include "hosts/terminal/bbsterm/main_window.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>

#include <cstdio>
#include <cstdlib>

#include "hosts/terminal/bbsterm/command_line.h"
#include "hosts/terminal/bbsterm/open_dialogs.h"
#include "hosts/terminal/bbsterm/site_confirmation.h"
#include "hosts/terminal/bbsterm/status_text.h"
#include "hosts/terminal/bbsterm/window_menu.h"
#include "platform/ui/qt/qt_ui.h"

namespace zeb::bbsterm {
namespace {

// Shows a box made by one of site_confirmation.h's functions without
// stopping the event loop; `answered` runs with it once the caller answered.
void OpenBox(std::unique_ptr<QMessageBox> made, std::function<void(const QMessageBox&)> answered) {
  // Ownership passes from the unique_ptr to Qt here: the box deletes itself once closed, by a
  // deferred delete, so it is still whole when `finished` hands it to `answered`.
  QMessageBox* box = made.release();
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QDialog::finished, box,
                   [box, answered = std::move(answered)] { answered(*box); });
  box->open();
}

}  // namespace

QString AboutText() {
  return QObject::tr(
             "%1\n\nThe caller's terminal for ZEB Mail: Internet e-mail for the callers of "
             "a BBS, through the site's UUCP installation.")
      .arg(VersionLine());
}

// settings_ takes its file name from `paths` in the initializer list, before the body moves
// `paths` into the connection.
MainWindow::MainWindow(TerminalPaths paths, QWidget* parent)
    : QMainWindow(parent),
      settings_(paths.SettingsFile(), QSettings::IniFormat),
      area_(new QMdiArea) {
  setWindowTitle(QStringLiteral("bbsterm"));
  setCentralWidget(area_);
  // Built before the connection, which takes this layer's MDI client.
  ui_ = std::make_unique<ui::QtUi>(area_);
  connection_ = std::make_unique<TerminalConnection>(std::move(paths), ui_->MdiClient());
  connection_->SetConfirmSite(
      [this](const SiteIdentity& site) { return ConfirmNewSite(site, this); });
  status_ = new StatusText;
  statusBar()->addWidget(status_, 1);
  progress_ = new QProgressBar;
  progress_->setMaximumWidth(160);
  progress_->hide();
  statusBar()->addPermanentWidget(progress_);
  // Needs connection_ for the Disconnect action, and has to run before the signals are connected,
  // because OnPhase uses both actions unchecked.
  BuildMenus();

  TerminalConnection* c = connection_.get();
  connect(c, &TerminalConnection::statusChanged, this, &MainWindow::OnStatus);
  connect(c, &TerminalConnection::moduleStatus, this, &MainWindow::OnModuleStatus);
  connect(c, &TerminalConnection::phaseChanged, this, &MainWindow::OnPhase);
  connect(c, &TerminalConnection::transferProgress, this, &MainWindow::OnProgress);
  connect(c, &TerminalConnection::entered, this, &MainWindow::OnEntered);
  connect(c, &TerminalConnection::ended, this, &MainWindow::OnFinished);
  connect(c, &TerminalConnection::failed, this, &MainWindow::OnFailed);
  // Also gives connectionText_ its first value, which OnModuleStatus falls back to.
  OnStatus(tr("Not connected."));

  quitSteps_.setInterval(kQuitStepMs);
  connect(&quitSteps_, &QTimer::timeout, this, &MainWindow::QuitStep);
  quitBound_.setSingleShot(true);
  quitBound_.setInterval(kQuitBoundMs);
  connect(&quitBound_, &QTimer::timeout, this, [] {
    std::fprintf(stderr,
                 "bbsterm: the terminal module did not end within %d seconds; "
                 "leaving without it\n",
                 kQuitBoundMs / 1000);
    // Ends the process with status 0, running no destructors or atexit handlers, so nothing is
    // torn down under a module that is still running.
    std::_Exit(0);
  });
}

// The module ends while the window layer is still there.
MainWindow::~MainWindow() {
  // Reset by hand, because connectionText_, lastCall_ and the timers are declared after
  // connection_ and would be destroyed before it, while its signals still lead to slots that use
  // them.
  connection_.reset();
  ui_.reset();
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  connectAction_ = file->addAction(tr("&Connect…"), this, [this] { AskToConnect(); });
  connectAction_->setShortcut(QKeySequence::Open);
  disconnectAction_ =
      file->addAction(tr("&Disconnect"), connection_.get(), [this] { connection_->Disconnect(); });
  disconnectAction_->setEnabled(false);
  file->addSeparator();
  QAction* quit = file->addAction(tr("&Quit"), this, &MainWindow::Quit);
  quit->setShortcut(QKeySequence::Quit);

  QMenu* window = menuBar()->addMenu(tr("&Window"));
  new WindowMenu(window, area_);

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(tr("&About bbsterm"), this, &MainWindow::ShowAbout);
}

void MainWindow::Tell(QMessageBox::Icon icon, const QString& text) {
  auto* box = new QMessageBox(icon, QStringLiteral("bbsterm"), text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void MainWindow::ShowAbout() {
  Tell(QMessageBox::Information, AboutText());
}

// Fields merge one by one: a preset of host "h" alone over a remembered port 2323 and user "ann"
// gives h, 2323, ann. Port 0 counts as not given, and a preset's password is not taken over. Does
// nothing during a call or while quitting.
void MainWindow::AskToConnect(const ConnectFields& preset, const QString& refusal) {
  if (connection_->active() || quitting_) return;
  ConnectFields fields = RememberedFields(settings_);
  if (!preset.host.isEmpty()) fields.host = preset.host;
  if (preset.port != 0) fields.port = preset.port;
  if (!preset.user.isEmpty()) fields.user = preset.user;
  auto* dialog = new ConnectDialog(fields, this, refusal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] { ConnectTo(dialog->fields()); });
  dialog->open();
}

// An empty password goes to the dialog, whose acceptance leads back here, so the two alternate
// until a password is given or the caller cancels.
void MainWindow::ConnectTo(const ConnectFields& fields) {
  if (fields.password.isEmpty()) {
    AskToConnect(fields);
    return;
  }
  // Stored before the call starts, so the fields are remembered even when it fails.
  RememberFields(settings_, fields);
  lastCall_ = fields;
  lastCall_.password.clear();
  connection_->Connect(fields.host, fields.port, fields.user, fields.password);
}

// Idle allows only Connect, Ending allows neither action, and the phases between allow only
// Disconnect.
void MainWindow::OnPhase(TerminalConnection::Phase phase) {
  const bool idle = phase == TerminalConnection::Phase::Idle;
  connectAction_->setEnabled(idle);
  disconnectAction_->setEnabled(!idle && phase != TerminalConnection::Phase::Ending);
  progress_->setVisible(phase == TerminalConnection::Phase::Transferring);
}

// The added 1 keeps the maximum above 0, since QProgressBar treats a range of 0 to 0 as a busy
// indicator. A finished transfer of 10240 bytes shows 10 of 11.
void MainWindow::OnProgress(quint64 received, quint64 total) {
  // In kilobytes, so the bar's int range holds the largest module.
  progress_->setRange(0, static_cast<int>(total / 1024) + 1);
  progress_->setValue(static_cast<int>(received / 1024));
}

void MainWindow::OnStatus(const QString& text) {
  connectionText_ = text;
  status_->SetText(text);
}

// A module that clears its text gives the place back to the connection's.
void MainWindow::OnModuleStatus(const QString& text) {
  status_->SetText(text.trimmed().isEmpty() ? connectionText_ : text);
}

void MainWindow::OnEntered(const QString& siteName) {
  setWindowTitle(QStringLiteral("bbsterm - %1").arg(siteName));
  OnStatus(tr("Connected to %1 at %2.").arg(siteName, connection_->site()));
}

void MainWindow::OnFinished() {
  setWindowTitle(QStringLiteral("bbsterm"));
}

// The title is reset even while quitting, but no dialog is opened then, as QuitStep would have to
// close it again. A refused login gets its dialog back only if the connection is no longer active
// by now, because AskToConnect returns at once otherwise.
void MainWindow::OnFailed(const QString& reason, const CallFailure& failure) {
  OnFinished();
  if (quitting_) return;
  switch (failure.kind) {
    case CallFailure::Kind::LoginRefused:
      AskToConnect(lastCall_, reason);
      break;
    case CallFailure::Kind::SiteChanged:
      // A failure of this kind must carry its change; it is dereferenced unchecked.
      RefuseChangedSite(reason, *failure.change);
      break;
    case CallFailure::Kind::Other:
      Tell(QMessageBox::Warning, reason);
      break;
  }
}

void MainWindow::RefuseChangedSite(const QString& reason, const SiteChange& change) {
  // `change` is captured by value, because the answer comes after this call has returned. Agreeing
  // here writes nothing; it only leads to the warning.
  OpenBox(MakeChangedSiteRefusal(reason, this), [this, change](const QMessageBox& box) {
    if (AnsweredWith(box, "trustChange") && !quitting_) WarnOfTheChange(change);
  });
}

void MainWindow::WarnOfTheChange(const SiteChange& change) {
  OpenBox(MakeChangedSiteWarning(change, this), [this, change](const QMessageBox& box) {
    if (AnsweredWith(box, "trust") && !quitting_) TrustTheChange(change);
  });
}

void MainWindow::TrustTheChange(const SiteChange& change) {
  const KnownSites known(connection_->paths().KnownSitesFile());
  QString error;
  if (!known.Replace(change.trusted.pin, change.Replacement(), &error)) {
    Tell(QMessageBox::Warning, tr("The change was not trusted: %1.").arg(error));
    return;
  }
  OnStatus(tr("The site at %1 is trusted with what it shows now.").arg(change.trusted.pin.site));
  // lastCall_ has no password, so the caller enters it again before anything is sent to the site.
  AskToConnect(lastCall_);
}

void MainWindow::Quit() {
  if (quitting_) return;
  quitting_ = true;
  connection_->Disconnect();
  // Both timers start before the first step, because that step may already finish the quit and
  // stop them. Started afterwards, the bound would still run out and end the process.
  quitBound_.start();
  quitSteps_.start();
  QuitStep();
}

// One dialog closed per step: the loop it ran returns before the next.
void MainWindow::QuitStep() {
  // The order matters: a closed dialog ends this step, and the connection is looked at only when
  // no dialog was left to close. Until it is inactive, the next tick tries again.
  if (quitDone_ || CloseInnermostDialog() || connection_->active()) return;
  // Set before close(), so that closeEvent accepts instead of starting over.
  quitDone_ = true;
  quitSteps_.stop();
  quitBound_.stop();
  emit quitFinished();
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!quitDone_) Quit();
  // Tested again because Quit() can finish within the call when no dialog is open and the
  // connection is inactive.
  if (quitDone_) {
    event->accept();
  } else {
    event->ignore();  // the module ends first; QuitStep closes again
  }
}

}  // namespace zeb::bbsterm
