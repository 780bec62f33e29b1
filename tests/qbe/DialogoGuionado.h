#pragma once

#include <functional>

#include "qbe/TZQBEModelo.h"

namespace orvane::test {

// The QBE dialog with its screens replaced by a script that plays the user.
class DialogoGuionado : public TZQBEModelo {
 public:
  using Guion = std::function<bool(TZQBEModelo&)>;
  explicit DialogoGuionado(Guion guion = {}, QString nameOwner = QStringLiteral("TFrmPrueba"))
      : TZQBEModelo(std::move(nameOwner)), guion_(std::move(guion)) {}

  int VecesMostrado() const { return veces_; }

 protected:
  bool MostrarModal() override {
    ++veces_;
    return guion_ ? guion_(*this) : false;
  }

 private:
  Guion guion_;
  int veces_ = 0;
};

}  // namespace orvane::test
