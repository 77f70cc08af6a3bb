/*
 * Builds the login prompt: the refusal text on top, a user field prefilled with the given name, a
 * masked password field, and OK and Cancel wired to accept and reject. OK stays disabled while the
 * trimmed user name is empty, and User and Password read the fields after exec.
 */
#include "ui/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cep {

TLoginDialog::TLoginDialog(QWidget* parent, const QString& reason, const QString& user)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QString::fromUtf8("Atualização da Tabela de CEP"));
    auto* layout = new QVBoxLayout(this);
    auto* lblMotivo = new QLabel(reason, this);
    lblMotivo->setObjectName(QStringLiteral("lblMotivo"));
    lblMotivo->setWordWrap(true);
    layout->addWidget(lblMotivo);
    auto* form = new QFormLayout;
    edtUsuario = new QLineEdit(user, this);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    form->addRow(QString::fromUtf8("Usuário:"), edtUsuario);
    form->addRow(QStringLiteral("Senha:"), edtSenha);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Focus goes to the password, since the user name arrives prefilled from the caller.
    edtSenha->setFocus();
    const auto requireUser = [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!edtUsuario->text().trimmed().isEmpty());
    };
    connect(edtUsuario, &QLineEdit::textChanged, this, requireUser);
    // Run once here so OK starts disabled when the proposed name is empty or blank.
    requireUser();
}

// Trimmed to match the check that enables OK; the password is returned untouched.
std::string TLoginDialog::User() const {
    return edtUsuario->text().trimmed().toStdString();
}

std::string TLoginDialog::Password() const {
    return edtSenha->text().toStdString();
}

}  // namespace cep
