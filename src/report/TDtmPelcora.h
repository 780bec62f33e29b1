#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace orvane {

class VClientDataSet;

namespace data {
class DataSet;
}

// The report's data module: the selection of accounting movements (QryQbe on provider
// "DtsPQbe") that the selection button narrows and the report window shows.
class TDtmPelcora : public QObject {
  Q_OBJECT

 public:
  explicit TDtmPelcora(QObject* owner = nullptr);
  ~TDtmPelcora() override;

  // Expense movements (accounts 5 and 7) of an accounting type and period, processed no later
  // than today minus the company's configured days. Parameters PCOD_CONT, PFEC_INIC, PFEC_FINA.
  VClientDataSet* const QryQbe;

  // Tells the report window the text of its record counter.
  using NroRegistrosEvent = std::function<void(const QString& texto)>;
  const NroRegistrosEvent& OnNroRegistros() const { return FOnNroRegistros; }
  void SetOnNroRegistros(NroRegistrosEvent handler) { FOnNroRegistros = std::move(handler); }

  void QryQbeAfterOpen(data::DataSet* DataSet);
  void QryQbeAfterClose(data::DataSet* DataSet);

 private:
  NroRegistrosEvent FOnNroRegistros;
};

// The instance the module creates at load.
extern TDtmPelcora* DtmPelcora;

}  // namespace orvane
