// The connect dialog: host, port, user and password. The last host, port
// and user are remembered in bbsterm.conf (TerminalPaths::SettingsFile),
// section [connect]; the password never is, and the field starts empty.
// Shown again after a refused login, it says why above the fields (the
// label "refusal") and has the focus in the password field, the other
// fields as they were.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QSettings;
class QSpinBox;

namespace zeb::bbsterm {

struct ConnectFields {
  QString host;
  quint16 port = 0;
  QString user;
  QString password;
};

// The remembered fields, with the defaults where nothing is remembered; the
// password is empty.
ConnectFields RememberedFields(QSettings& settings);
// Remembers host, port and user.
void RememberFields(QSettings& settings, const ConnectFields& fields);

class ConnectDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ConnectDialog(const ConnectFields& fields, QWidget* parent = nullptr,
                         const QString& refusal = {});

  ConnectFields fields() const;

 private:
  QLineEdit* host_;
  QSpinBox* port_;
  QLineEdit* user_;
  QLineEdit* password_;
};

}  // namespace zeb::bbsterm
