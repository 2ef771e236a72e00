// The connect dialog; see connect_dialog.h.
#include "hosts/terminal/bbsterm/connect_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include "hosts/terminal/bbsterm/command_line.h"

namespace zeb::bbsterm {
namespace {

// Builds the row shown above the fields after a refused login. The object name lets the label be
// looked up with findChild.
QLabel* RefusalLabel(const QString& refusal) {
  auto* label = new QLabel(refusal);
  label->setObjectName(QStringLiteral("refusal"));
  // Plain text keeps Qt from reading markup in the refusal, so characters such as < appear as they
  // are.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

}  // namespace

// Reads the group that RememberFields writes; the key names in the two must stay the same. The
// password is left out of the initializer and so stays empty.
ConnectFields RememberedFields(QSettings& settings) {
  settings.beginGroup(QStringLiteral("connect"));
  ConnectFields fields{
      .host = settings.value(QStringLiteral("host"), QString::fromLatin1(kDefaultHost)).toString(),
      .port = static_cast<quint16>(settings.value(QStringLiteral("port"), kDefaultPort).toUInt()),
      .user = settings.value(QStringLiteral("user")).toString(),
  };
  settings.endGroup();
  // The default passed to value() only covers a missing key. A stored text that is no number, such
  // as "abc", converts to 0 and becomes kDefaultPort here.
  if (fields.port == 0) fields.port = kDefaultPort;
  return fields;
}

void RememberFields(QSettings& settings, const ConnectFields& fields) {
  settings.beginGroup(QStringLiteral("connect"));
  settings.setValue(QStringLiteral("host"), fields.host);
  settings.setValue(QStringLiteral("port"), fields.port);
  settings.setValue(QStringLiteral("user"), fields.user);
  settings.endGroup();
  // Writes the values out now instead of leaving it to a later event loop pass or the destructor
  // of the settings.
  settings.sync();
}

// The four inputs are created without a parent; adding them to the form layout, which is installed
// on this dialog, makes the dialog their owner.
ConnectDialog::ConnectDialog(const ConnectFields& fields, QWidget* parent, const QString& refusal)
    : QDialog(parent),
      host_(new QLineEdit(fields.host)),
      port_(new QSpinBox),
      user_(new QLineEdit(fields.user)),
      password_(new QLineEdit(fields.password)) {
  setWindowTitle(tr("Connect to a site"));
  host_->setObjectName(QStringLiteral("host"));
  port_->setObjectName(QStringLiteral("port"));
  user_->setObjectName(QStringLiteral("user"));
  password_->setObjectName(QStringLiteral("password"));
  // The range has to be set before the value: a new spin box ends at 99 and would cut 2323 down to
  // 99. A port of 0 is raised to 1.
  port_->setRange(1, 65535);
  port_->setValue(fields.port);
  password_->setEchoMode(QLineEdit::Password);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("&Connect"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout(this);
  if (!refusal.isEmpty()) form->addRow(RefusalLabel(refusal));
  form->addRow(tr("&Host:"), host_);
  form->addRow(tr("P&ort:"), port_);
  form->addRow(tr("&User:"), user_);
  form->addRow(tr("&Password:"), password_);
  form->addRow(buttons);
  // Focus goes to the first field still to be filled in. With a remembered host and no user that
  // is the user field; with both present it is the password.
  QLineEdit* first = fields.host.isEmpty() ? host_ : fields.user.isEmpty() ? user_ : password_;
  // After a refusal the password gets the focus even if the host or user is empty.
  if (!refusal.isEmpty()) first = password_;
  first->setFocus();
  // With the text selected, typing replaces what the field held.
  first->selectAll();
}

// Host and user lose surrounding blanks, as pasted text often has them. The password is returned
// exactly as typed, since a blank may belong to it. The spin box range of 1 to 65535 makes the
// cast to quint16 lossless.
ConnectFields ConnectDialog::fields() const {
  return ConnectFields{.host = host_->text().trimmed(),
                       .port = static_cast<quint16>(port_->value()),
                       .user = user_->text().trimmed(),
                       .password = password_->text()};
}

}  // namespace zeb::bbsterm
