// bbsterm's main window; see main_window.h.
#include "hosts/terminal/bbsterm/main_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>

#include "hosts/terminal/bbsterm/command_line.h"
#include "hosts/terminal/bbsterm/site_confirmation.h"
#include "hosts/terminal/bbsterm/window_menu.h"
#include "platform/ui/qt/qt_ui.h"

namespace zeb::bbsterm {

// Ties one TerminalConnection to the menus, the status bar and the MDI area. A call starts in
// ConnectTo, which passes complete fields on or, without a password, opens the dialog, whose
// acceptance leads back to ConnectTo. The connection answers by signals: phases switch the actions
// and the progress bar, and entered, ended and failed set the title and the site label. Closing
// the window during a connection is put off until one of the last two arrives. ui_ must outlive
// connection_, which is built on its MDI client.
QString AboutText() {
  return QObject::tr(
             "%1\n\nThe caller's terminal for ZEB Mail: Internet e-mail for the callers of "
             "a BBS, through the site's UUCP installation.")
      .arg(VersionLine());
}

MainWindow::MainWindow(TerminalPaths paths, QWidget* parent)
    : QMainWindow(parent),
      settings_(paths.SettingsFile(), QSettings::IniFormat),
      area_(new QMdiArea) {
  setWindowTitle(QStringLiteral("bbsterm"));
  setCentralWidget(area_);
  ui_ = std::make_unique<ui::QtUi>(area_);
  // paths can be given away here because settings_ took its file name from it in the initialiser
  // list.
  connection_ = std::make_unique<TerminalConnection>(std::move(paths), ui_->MdiClient());
  connection_->SetConfirmSite(
      [this](const SiteIdentity& site) { return ConfirmNewSite(site, this); });
  progress_ = new QProgressBar;
  progress_->setMaximumWidth(160);
  progress_->hide();
  statusBar()->addPermanentWidget(progress_);
  where_ = new QLabel(tr("Not connected"));
  statusBar()->addPermanentWidget(where_);
  // Needs area_ and connection_, which the menu entries refer to, and must run before OnPhase can
  // be called, since that uses the two actions.
  BuildMenus();

  TerminalConnection* c = connection_.get();
  connect(c, &TerminalConnection::statusChanged, statusBar(),
          [this](const QString& text) { statusBar()->showMessage(text); });
  connect(c, &TerminalConnection::moduleStatus, statusBar(),
          [this](const QString& text) { statusBar()->showMessage(text); });
  connect(c, &TerminalConnection::phaseChanged, this, &MainWindow::OnPhase);
  connect(c, &TerminalConnection::transferProgress, this, &MainWindow::OnProgress);
  connect(c, &TerminalConnection::entered, this, &MainWindow::OnEntered);
  connect(c, &TerminalConnection::ended, this, &MainWindow::OnFinished);
  connect(c, &TerminalConnection::failed, this, &MainWindow::OnFailed);
  statusBar()->showMessage(tr("Not connected."));
}

// The module ends while the window layer is still there.
MainWindow::~MainWindow() {
  // Both go before the base class deletes the child widgets, area_ among them.
  connection_.reset();
  ui_.reset();
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  // The lambda lets the default argument of AskToConnect apply, which a pointer to the method
  // could not do.
  connectAction_ = file->addAction(tr("&Connect…"), this, [this] { AskToConnect(); });
  connectAction_->setShortcut(QKeySequence::Open);
  disconnectAction_ =
      file->addAction(tr("&Disconnect"), connection_.get(), &TerminalConnection::Disconnect);
  disconnectAction_->setEnabled(false);
  file->addSeparator();
  QAction* quit = file->addAction(tr("&Quit"), this, &QWidget::close);
  quit->setShortcut(QKeySequence::Quit);

  QMenu* window = menuBar()->addMenu(tr("&Window"));
  new WindowMenu(window, area_);

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(tr("&About bbsterm"), this, &MainWindow::ShowAbout);
}

void MainWindow::Tell(QMessageBox::Icon icon, const QString& text) {
  auto* box = new QMessageBox(icon, QStringLiteral("bbsterm"), text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, where exec() would run a nested event loop here; the box deletes
  // itself when it is closed.
  box->open();
}

void MainWindow::ShowAbout() {
  Tell(QMessageBox::Information, AboutText());
}

void MainWindow::AskToConnect(const ConnectFields& preset) {
  // One connection at a time: while one is active the request is dropped.
  if (connection_->active()) return;
  ConnectFields fields = RememberedFields(settings_);
  // A preset field wins only when it is filled in, with port 0 meaning none. A preset holding just
  // a user keeps the remembered host and port.
  if (!preset.host.isEmpty()) fields.host = preset.host;
  if (preset.port != 0) fields.port = preset.port;
  if (!preset.user.isEmpty()) fields.user = preset.user;
  auto* dialog = new ConnectDialog(fields, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog still exists when accepted is emitted, since deletion on close waits for the event
  // loop, so its fields can be read.
  connect(dialog, &QDialog::accepted, this, [this, dialog] { ConnectTo(dialog->fields()); });
  dialog->open();
}

void MainWindow::ConnectTo(const ConnectFields& fields) {
  // Accepting the dialog with no password comes back here and opens a new one with the host, port
  // and user just typed.
  if (fields.password.isEmpty()) {
    AskToConnect(fields);
    return;
  }
  // Stored before the attempt, so the fields are offered again even when the call fails.
  RememberFields(settings_, fields);
  connection_->Connect(fields.host, fields.port, fields.user, fields.password);
}

void MainWindow::OnPhase(TerminalConnection::Phase phase) {
  const bool idle = phase == TerminalConnection::Phase::Idle;
  connectAction_->setEnabled(idle);
  // While the connection is ending both actions are off: it is too late to disconnect and too
  // early to connect.
  disconnectAction_->setEnabled(!idle && phase != TerminalConnection::Phase::Ending);
  progress_->setVisible(phase == TerminalConnection::Phase::Transferring);
}

// The added 1 keeps the maximum above 0, because a range of 0 to 0 turns the bar into a busy
// indicator. A total of 500 bytes gives 0 to 1, and 2500000 bytes give 0 to 2442.
void MainWindow::OnProgress(quint64 received, quint64 total) {
  // In kilobytes, so the bar's int range holds the largest module.
  progress_->setRange(0, static_cast<int>(total / 1024) + 1);
  progress_->setValue(static_cast<int>(received / 1024));
}

void MainWindow::OnEntered(const QString& siteName) {
  setWindowTitle(QStringLiteral("bbsterm - %1").arg(siteName));
  where_->setText(tr("%1 at %2").arg(siteName, connection_->site()));
}

void MainWindow::OnFinished() {
  setWindowTitle(QStringLiteral("bbsterm"));
  where_->setText(tr("Not connected"));
  // Completes a close that closeEvent put off; the connection has ended by now.
  if (closeWhenIdle_) close();
}

void MainWindow::OnFailed(const QString& reason) {
  OnFinished();
  // A window that is closing shows no message, since the box would be its child and go with it.
  if (!closeWhenIdle_) Tell(QMessageBox::Warning, reason);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (connection_->active()) {
    // Set before Disconnect, so that an end reported during that call closes the window as well.
    closeWhenIdle_ = true;
    connection_->Disconnect();
    event->ignore();  // the module ends first; OnFinished closes again
    return;
  }
  event->accept();
}

}  // namespace zeb::bbsterm
