// bbsterm's main window: the MDI area the terminal module's windows open in
// (handed to the window layer's Qt backend before any module loads), a menu
// bar — File (Connect…, Disconnect, Quit), Window (window_menu.h), Help
// (About) — and a status bar with the connection's steps, the module's
// status texts and a transfer's progress. Failures are told in message
// boxes that do not stop the event loop, so a running module is never held
// up by one. The title is "bbsterm", and the site's name while connected.
// Closing the window while connected ends the module cleanly first.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>

#include <memory>

#include "hosts/terminal/bbsterm/connect_dialog.h"
#include "hosts/terminal/bbsterm/terminal_connection.h"
#include "hosts/terminal/bbsterm/terminal_paths.h"

class QAction;
class QLabel;
class QMdiArea;
class QProgressBar;

namespace zeb::ui {
class QtUi;
}

namespace zeb::bbsterm {

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(TerminalPaths paths, QWidget* parent = nullptr);
  ~MainWindow() override;

  QMdiArea* mdiArea() const { return area_; }
  ui::QtUi& qtUi() const { return *ui_; }
  TerminalConnection& connection() const { return *connection_; }
  QSettings& settings() { return settings_; }

  // The connect dialog, its fields from the remembered ones overridden by
  // those given (non-empty); connects when the caller confirms.
  void AskToConnect(const ConnectFields& preset = {});
  // Connects now with these fields; the dialog asks for a missing password.
  void ConnectTo(const ConnectFields& fields);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void ShowAbout();
  void OnPhase(TerminalConnection::Phase phase);
  void OnProgress(quint64 received, quint64 total);
  void OnEntered(const QString& siteName);
  void OnFinished();
  void OnFailed(const QString& reason);
  void Tell(QMessageBox::Icon icon, const QString& text);

  QSettings settings_;
  QMdiArea* area_;
  std::unique_ptr<ui::QtUi> ui_;
  std::unique_ptr<TerminalConnection> connection_;
  QAction* connectAction_ = nullptr;
  QAction* disconnectAction_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* where_ = nullptr;  // the site while connected
  bool closeWhenIdle_ = false;
};

// "bbsterm <version>: ..." — the About box's text.
QString AboutText();

}  // namespace zeb::bbsterm
