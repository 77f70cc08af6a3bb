#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace cep {

/// The small dialog a refused login opens: the server's refusal, a user name
/// (proposed: the one refused) and a password, OK and Cancel. Nothing it is
/// given is stored.
class TLoginDialog : public QDialog {
    Q_OBJECT

  public:
    TLoginDialog(QWidget* parent, const QString& reason, const QString& user);

    std::string User() const;
    std::string Password() const;

  private:
    QLineEdit* edtUsuario = nullptr;
    QLineEdit* edtSenha = nullptr;
};

}  // namespace cep
