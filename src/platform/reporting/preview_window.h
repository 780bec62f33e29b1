#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QPrinter;
class QSpinBox;
class QToolBar;

// The window that shows prepared pages: navigation, zoom, fit to width or page, export to PDF and
// to a spreadsheet, print. Pages are drawn when they come into view and only a few are kept, so a
// report of thousands of pages opens at once.
namespace orvane::reporting {

class PreparedReport;
class PageView;

class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewWindow(QWidget* parent = nullptr);
  ~PreviewWindow() override;

  void SetReport(std::shared_ptr<const PreparedReport> report);
  const PreparedReport* Report() const { return report_.get(); }

  int PageCount() const;
  int CurrentPage() const;  // 0-based
  void GoToPage(int index);
  void FirstPage();
  void PriorPage();
  void NextPage();
  void LastPage();

  double Zoom() const;  // 1.0 shows the page at its real size
  void SetZoom(double zoom);
  void ZoomIn();
  void ZoomOut();
  void FitWidth();
  void FitPage();

  // Each raises orvane::Exception on failure; the toolbar's actions ask for the file and show
  // the error.
  void ExportToPdf(const QString& path);
  void ExportToXlsx(const QString& path);
  void PrintTo(QPrinter* printer);

  QAction* ExportPdfAction() const { return exportPdf_; }
  QAction* ExportXlsxAction() const { return exportXlsx_; }
  QAction* PrintAction() const { return print_; }
  QAction* FitWidthAction() const { return fitWidth_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateControls();
  void AskAndExport(const QString& caption, const QString& filter, const QString& suffix,
                    void (PreviewWindow::*exporter)(const QString&));
  void AskAndPrint();
  void ShowError(const QString& message);

  std::shared_ptr<const PreparedReport> report_;
  QToolBar* toolBar_ = nullptr;
  PageView* view_ = nullptr;
  QSpinBox* pageBox_ = nullptr;
  QLabel* pageCountLabel_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QAction *first_ = nullptr, *prior_ = nullptr, *next_ = nullptr, *last_ = nullptr;
  QAction *zoomIn_ = nullptr, *zoomOut_ = nullptr, *fitWidth_ = nullptr, *fitPage_ = nullptr;
  QAction *exportPdf_ = nullptr, *exportXlsx_ = nullptr, *print_ = nullptr;
  bool updating_ = false;
};

}  // namespace orvane::reporting
