// bbsterm's main window: the MDI area the terminal module's windows open in
// (handed to the window layer's Qt backend before any module loads), a menu
// bar — File (Connect…, Disconnect, Quit), Window (window_menu.h), Help
// (About) — and a status bar with one text (status_text.h: the connection's
// steps, the module's status texts, "Not connected." between calls) and a
// transfer's progress. Failures are told in message boxes that do not stop
// the event loop, so a running module is never held up by one. The title is
// "bbsterm", and the site's name while connected.
//
// A refused login brings the connect dialog back, its host, port and user
// kept, the password field empty and focused, the site's reason above the
// fields; Cancel leaves bbsterm not connected. A site whose certificate or
// key changed is refused with the offer to trust the change behind a second
// warning (site_confirmation.h); only a confirmed change rewrites that
// site's pin, and the connect dialog then comes back for the call.
//
// Quit — the menu's, the window's close box, the window manager's close
// (close_requests.h), SIGTERM, SIGHUP and SIGINT (quit_signals.h) — ends
// bbsterm whatever dialog is open: every menu and modal dialog is closed,
// the innermost first (open_dialogs.h), so that the module's code they hold
// returns; the module is ended cleanly (PLUGDESTROY, its files whole) and
// the site told; then quitFinished() is emitted and the window closes.
// Should the module still not have ended after kQuitBoundMs, bbsterm leaves
// without it (the caller's store is crash-safe) rather than hang.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <memory>

#include "hosts/terminal/bbsterm/connect_dialog.h"
#include "hosts/terminal/bbsterm/terminal_connection.h"
#include "hosts/terminal/bbsterm/terminal_paths.h"

class QAction;
class QMdiArea;
class QProgressBar;

namespace zeb::ui {
class QtUi;
}

namespace zeb::bbsterm {

class StatusText;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kQuitStepMs = 10;
  static constexpr int kQuitBoundMs = 5000;

  explicit MainWindow(TerminalPaths paths, QWidget* parent = nullptr);
  ~MainWindow() override;

  QMdiArea* mdiArea() const { return area_; }
  ui::QtUi& qtUi() const { return *ui_; }
  TerminalConnection& connection() const { return *connection_; }
  QSettings& settings() { return settings_; }
  StatusText& statusText() const { return *status_; }

  // The connect dialog, its fields from the remembered ones overridden by
  // those given (non-empty); connects when the caller confirms. A refusal,
  // when given, is shown above the fields, and the password field has the
  // focus.
  void AskToConnect(const ConnectFields& preset = {}, const QString& refusal = {});
  // Connects now with these fields; the dialog asks for a missing password.
  void ConnectTo(const ConnectFields& fields);
  // Ends bbsterm as soon as it can (see above); quitFinished follows.
  void Quit();
  bool quitting() const { return quitting_; }

 signals:
  // The module has ended and every dialog is closed: the program may exit.
  void quitFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void ShowAbout();
  void OnPhase(TerminalConnection::Phase phase);
  void OnProgress(quint64 received, quint64 total);
  void OnStatus(const QString& text);
  void OnModuleStatus(const QString& text);
  void OnEntered(const QString& siteName);
  void OnFinished();
  void OnFailed(const QString& reason, const CallFailure& failure);
  void RefuseChangedSite(const QString& reason, const SiteChange& change);
  void WarnOfTheChange(const SiteChange& change);
  void TrustTheChange(const SiteChange& change);
  void QuitStep();
  void Tell(QMessageBox::Icon icon, const QString& text);

  QSettings settings_;
  QMdiArea* area_;
  std::unique_ptr<ui::QtUi> ui_;
  std::unique_ptr<TerminalConnection> connection_;
  QAction* connectAction_ = nullptr;
  QAction* disconnectAction_ = nullptr;
  QProgressBar* progress_ = nullptr;
  StatusText* status_ = nullptr;
  QString connectionText_;  // the connection's last word, under the module's
  ConnectFields lastCall_;  // without the password
  bool quitting_ = false;
  bool quitDone_ = false;
  QTimer quitSteps_;
  QTimer quitBound_;
};

// "bbsterm <version>: ..." — the About box's text.
QString AboutText();

}  // namespace zeb::bbsterm
