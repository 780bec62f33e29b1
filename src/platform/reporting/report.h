#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace orvane::reporting {

class PreparedReport;
class PreviewWindow;

// The report component a window owns: it holds prepared pages (built in code or loaded from a
// prepared-report file) and shows them in the preview window.
class Report : public QObject {
  Q_OBJECT

 public:
  explicit Report(QObject* owner = nullptr);
  ~Report() override;

  PreparedReport& PreparedPages() { return *pages_; }
  const PreparedReport& PreparedPages() const { return *pages_; }
  void SetPreparedPages(PreparedReport pages);
  // Replaces the prepared pages with those of the file; raises orvane::Exception.
  void LoadPreparedReport(const QString& path);

  // Shows the prepared pages in a preview window, modal when ModalPreview is set. The preview
  // event runs once the window exists and before it is shown, so that its owner can adjust it.
  void ShowPreparedReport(QWidget* parent = nullptr);
  PreviewWindow* Preview() const { return preview_; }

  using PreviewEvent = std::function<void(Report* sender)>;
  const PreviewEvent& OnPreview() const { return onPreview_; }
  void SetOnPreview(PreviewEvent handler) { onPreview_ = std::move(handler); }
  bool ModalPreview() const { return modal_; }
  void SetModalPreview(bool modal) { modal_ = modal; }

 private:
  std::shared_ptr<PreparedReport> pages_;
  QPointer<PreviewWindow> preview_;
  PreviewEvent onPreview_;
  bool modal_ = false;
};

}  // namespace orvane::reporting
