/*
 * Shows a prepared report as a scrolling column of pages under a toolbar that moves, zooms,
 * exports and prints. PageView lays the pages out in pixels for the current zoom, paints those in
 * sight through a small cache of page images, and calls onChanged when the page or zoom may have
 * changed; PreviewWindow answers by bringing its controls in line. Commands travel the other way,
 * from toolbar and keys through GoToPage, SetZoom and the fit methods into the view. Two flags,
 * navigating_ in the view and updating_ in the window, keep the two directions from feeding each
 * other.
 */
#include "platform/reporting/preview_window.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <list>

#include "platform/reporting/prepared_report.h"
#include "platform/reporting/print.h"
#include "platform/reporting/renderer.h"
#include "platform/reporting/xlsx_export.h"
#include "platform/rtl/exception.h"

namespace orvane::reporting {

namespace {

constexpr int kGap = 12;         // pixels between and around pages
constexpr int kCachedPages = 8;  // page images kept while scrolling
// ... but not more than this many bytes of them: a page at the highest zoom takes a few hundred.
constexpr qsizetype kCachedBytes = qsizetype(256) << 20;
constexpr double kMinZoom = 0.1, kMaxZoom = 8.0;
// The ascending order matters: ZoomIn takes the first step above the zoom, and ZoomOut, reading
// backwards, the first below it.
const double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

}  // namespace

// The scrolling column of pages.
class PageView : public QAbstractScrollArea {
 public:
  enum class Fit { None, Width, Page };

  explicit PageView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
      // A jump sets current_ itself, because near the end the bar stops short of the page asked
      // for. With three pages 500 pixels high in a view of 800, the tops are 12, 524 and 1036 and
      // the range ends at 1548 - 800 = 748; after GoTo(2), PageAt(761) would give page 1.
      if (!navigating_) {
        current_ = PageAt(value + kGap + 1);  // the page at the top of the view
      }
      Changed();
    });
  }

  std::function<void()> onChanged;  // current page or zoom changed

  void SetReport(const PreparedReport* report) {
    report_ = report;
    renderer_ = report ? std::make_unique<PageRenderer>(*report) : nullptr;
    cache_.clear();
    current_ = 0;
    Relayout();
    GoTo(0);
  }
  double Zoom() const { return zoom_; }
  Fit FitMode() const { return fit_; }
  void SetZoom(double zoom, Fit fit = Fit::None) {
    // Kept aside because Relayout changes the scroll range, which can move the bar and let its
    // handler overwrite current_.
    const int page = current_;
    fit_ = fit;
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    cache_.clear();
    Relayout();
    GoTo(page);
    Changed();
  }
  // Finds the zoom at which the current page fills the view with kGap on both sides; SetZoom then
  // clamps it. In a view 1000 pixels wide at 96 dpi, a page of 210 mm takes 793.7 pixels at zoom
  // 1, so fitting the width gives 976 / 793.7, about 1.23. Without pages the mode is only
  // remembered, for the fit that follows the next report.
  void FitTo(Fit fit) {
    if (!report_ || report_->PageCount() == 0) {
      fit_ = fit;
      return;
    }
    const QSizeF page = report_->PageSize(CurrentPage());
    const double perMm = PixelsPerMm(1.0);
    const double byWidth = (viewport()->width() - 2 * kGap) / (page.width() * perMm);
    const double byHeight = (viewport()->height() - 2 * kGap) / (page.height() * perMm);
    SetZoom(fit == Fit::Width ? byWidth : std::min(byWidth, byHeight), fit);
  }
  int PageCount() const { return report_ ? report_->PageCount() : 0; }
  int CurrentPage() const { return current_; }
  // Puts the top of a page kGap below the top of the view, as far as the scroll range allows. The
  // index is clamped, so PriorPage and NextPage need no limits of their own.
  void GoTo(int index) {
    if (tops_.empty()) {
      return;
    }
    current_ = std::clamp(index, 0, int(tops_.size()) - 1);
    navigating_ = true;
    verticalScrollBar()->setValue(tops_[size_t(current_)] - kGap);
    navigating_ = false;
    // The bar emits nothing when it already stands at that value, so the change is reported here
    // as well.
    Changed();
  }
  // Pixel size of a page at the current zoom.
  QSize PagePixels(int index) const {
    const QSizeF mm = report_->PageSize(index);
    const double perMm = PixelsPerMm(zoom_);
    return QSize(qRound(mm.width() * perMm), qRound(mm.height() * perMm));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(viewport());
    if (!report_) {
      return;
    }
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // This is the first page that starts below the top edge; the one before it may still reach
    // into the view, so painting starts there.
    auto first = std::upper_bound(tops_.begin(), tops_.end(), top);
    int index = std::max(0, int(first - tops_.begin()) - 1);
    for (; index < int(tops_.size()) && tops_[size_t(index)] < bottom; ++index) {
      const QSize size = PagePixels(index);
      const int x =
          std::max(kGap, (std::max(contentWidth_, viewport()->width()) - size.width()) / 2) - left;
      const QRect target(QPoint(x, tops_[size_t(index)] - top), size);
      painter.fillRect(target.translated(3, 3), QColor(0, 0, 0, 60));
      // A page that cannot be read shows the message in its place and the others are still drawn.
      // Exceptions must not leave a Qt event handler.
      try {
        painter.drawImage(target, PageImage(index, size));
      } catch (const Exception& e) {
        painter.fillRect(target, Qt::white);
        painter.drawText(target.adjusted(10, 10, -10, -10), Qt::TextWordWrap, e.Message());
      }
    }
  }
  void resizeEvent(QResizeEvent*) override {
    if (fit_ != Fit::None) {
      FitTo(fit_);
    } else {
      UpdateScrollBars();
    }
  }
  void scrollContentsBy(int, int) override { viewport()->update(); }
  void wheelEvent(QWheelEvent* event) override {
    if (event->modifiers() & Qt::ControlModifier) {
      SetZoom(zoom_ * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
      event->accept();
      return;
    }
    QAbstractScrollArea::wheelEvent(event);
  }

 private:
  double PixelsPerMm(double zoom) const { return zoom * logicalDpiX() / 25.4; }
  int PageAt(int y) const {
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    return std::max(0, int(it - tops_.begin()) - 1);
  }

  // Stacks the pages with kGap around them: pages 1000 pixels high start at 12 and 1024, and two
  // of them make a content height of 2036. tops_ comes out ascending, which the binary searches in
  // PageAt and paintEvent need. It has to run after a change of report or zoom.
  void Relayout() {
    tops_.clear();
    contentWidth_ = 0;
    int y = kGap;
    for (int i = 0; i < PageCount(); ++i) {
      const QSize size = PagePixels(i);
      tops_.push_back(y);
      y += size.height() + kGap;
      contentWidth_ = std::max(contentWidth_, size.width() + 2 * kGap);
    }
    contentHeight_ = y;
    UpdateScrollBars();
    viewport()->update();
  }
  void UpdateScrollBars() {
    verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
  }
  // Keeps the most recently used image at the front. A hit compares the page index but not the
  // size, so the cache has to be cleared when the zoom or the report changes. The reference holds
  // only until a later call drops the entry; paintEvent draws from it at once.
  const QImage& PageImage(int index, const QSize& size) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->first == index) {
        cache_.splice(cache_.begin(), cache_, it);
        return cache_.front().second;
      }
    }
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels, but with its ratio set the painter works in logical
    // ones: at ratio 2, a page of 800 by 1000 is drawn into 1600 by 2000.
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer_->Render(&painter, index, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    cache_.emplace_front(index, std::move(image));
    qsizetype bytes = 0;
    int kept = 0;
    for (auto it = cache_.begin(); it != cache_.end(); ++it, ++kept) {
      bytes += it->second.sizeInBytes();
      // Drops the least recently used images past the count or byte limit. The front one stays
      // however large it is, since it is about to be returned. With images of 150 MiB each, the
      // second brings the sum to 300 MiB and is dropped.
      if (kept > 0 && (kept == kCachedPages || bytes > kCachedBytes)) {
        cache_.erase(it, cache_.end());
        break;
      }
    }
    return cache_.front().second;
  }
  void Changed() {
    if (onChanged) {
      onChanged();
    }
  }

  const PreparedReport* report_ = nullptr;
  std::unique_ptr<PageRenderer> renderer_;
  std::list<std::pair<int, QImage>> cache_;
  std::vector<int> tops_;
  int contentWidth_ = 0, contentHeight_ = 0;
  double zoom_ = 1.0;
  Fit fit_ = Fit::Width;
  int current_ = 0;  // the page navigated to, or at the top of the view after scrolling
  bool navigating_ = false;
};

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("PreviewWindow"));
  setWindowTitle(QGuiApplication::applicationDisplayName());
  resize(1000, 760);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolBar_ = new QToolBar(this);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  view_ = new PageView(this);
  layout->addWidget(toolBar_);
  layout->addWidget(view_, 1);

  QStyle* s = style();
  auto action = [this](const QIcon& icon, const QString& text, const QKeySequence& key, auto slot) {
    QAction* a = toolBar_->addAction(icon, text);
    a->setToolTip(text);
    if (!key.isEmpty()) {
      a->setShortcut(key);
    }
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  first_ = action(s->standardIcon(QStyle::SP_MediaSkipBackward), QStringLiteral("Primera"),
                  QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { FirstPage(); });
  prior_ = action(s->standardIcon(QStyle::SP_MediaSeekBackward), QStringLiteral("Anterior"),
                  QKeySequence(), [this] { PriorPage(); });
  pageBox_ = new QSpinBox(this);
  pageBox_->setMinimum(1);
  pageBox_->setAccessibleName(QStringLiteral("Página"));
  toolBar_->addWidget(pageBox_);
  pageCountLabel_ = new QLabel(this);
  pageCountLabel_->setContentsMargins(4, 0, 8, 0);
  toolBar_->addWidget(pageCountLabel_);
  // UpdateControls writes to this box too. Without updating_, scrolling into the next page would
  // change the box, call GoToPage and pull the view to that page's top.
  connect(pageBox_, &QSpinBox::valueChanged, this, [this](int value) {
    if (!updating_) {
      GoToPage(value - 1);
    }
  });
  next_ = action(s->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("Siguiente"),
                 QKeySequence(), [this] { NextPage(); });
  last_ = action(s->standardIcon(QStyle::SP_MediaSkipForward), QStringLiteral("Última"),
                 QKeySequence(Qt::CTRL | Qt::Key_End), [this] { LastPage(); });
  toolBar_->addSeparator();
  zoomOut_ =
      action(QIcon(), QStringLiteral("Alejar"), QKeySequence::ZoomOut, [this] { ZoomOut(); });
  zoomBox_ = new QComboBox(this);
  zoomBox_->setEditable(false);
  for (double z : kZoomSteps) {
    zoomBox_->addItem(QStringLiteral("%1 %").arg(qRound(z * 100)), z);
  }
  // Negative data marks the two fit modes. UpdateControls finds these entries by counting from the
  // end, so they have to stay last and in this order.
  zoomBox_->addItem(QStringLiteral("Ancho de página"), -1.0);
  zoomBox_->addItem(QStringLiteral("Página completa"), -2.0);
  toolBar_->addWidget(zoomBox_);
  connect(zoomBox_, &QComboBox::activated, this, [this](int index) {
    const double z = zoomBox_->itemData(index).toDouble();
    if (z == -1.0) {
      FitWidth();
    } else if (z == -2.0) {
      FitPage();
    } else if (z > 0) {
      SetZoom(z);
    }
  });
  zoomIn_ = action(QIcon(), QStringLiteral("Acercar"), QKeySequence::ZoomIn, [this] { ZoomIn(); });
  // Fitting is chosen in the zoom box; the actions stay for the window's callers.
  fitWidth_ = new QAction(QStringLiteral("Ajustar al ancho"), this);
  connect(fitWidth_, &QAction::triggered, this, [this] { FitWidth(); });
  fitPage_ = new QAction(QStringLiteral("Página completa"), this);
  connect(fitPage_, &QAction::triggered, this, [this] { FitPage(); });
  addActions({fitWidth_, fitPage_});
  toolBar_->addSeparator();
  exportPdf_ = action(s->standardIcon(QStyle::SP_DialogSaveButton),
                      QStringLiteral("Exportar a PDF"), QKeySequence(), [this] {
                        AskAndExport(QStringLiteral("Exportar a PDF"),
                                     QStringLiteral("Documentos PDF (*.pdf)"),
                                     QStringLiteral("pdf"), &PreviewWindow::ExportToPdf);
                      });
  exportXlsx_ = action(s->standardIcon(QStyle::SP_DialogSaveButton),
                       QStringLiteral("Exportar a Excel"), QKeySequence(), [this] {
                         AskAndExport(QStringLiteral("Exportar a Excel"),
                                      QStringLiteral("Libros de Excel (*.xlsx)"),
                                      QStringLiteral("xlsx"), &PreviewWindow::ExportToXlsx);
                       });
  print_ =
      action(QIcon(), QStringLiteral("Imprimir"), QKeySequence::Print, [this] { AskAndPrint(); });
  toolBar_->addSeparator();
  action(s->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Cerrar"), QKeySequence(),
         [this] { close(); });

  // The page arrows speak for themselves (their names are tooltips): the toolbar then keeps the
  // export and print buttons in view at the window's usual width.
  for (QAction* a : {first_, prior_, next_, last_}) {
    if (auto* b = qobject_cast<QToolButton*>(toolBar_->widgetForAction(a))) {
      b->setToolButtonStyle(Qt::ToolButtonIconOnly);
      b->setAccessibleName(a->text());
    }
  }

  // Set only now, since UpdateControls needs the controls made above.
  view_->onChanged = [this] { UpdateControls(); };
  UpdateControls();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::SetReport(std::shared_ptr<const PreparedReport> report) {
  report_ = std::move(report);
  view_->SetReport(report_.get());
  // The view has just laid the pages out at the former zoom; a fit mode needs the zoom worked out
  // again for the new page size.
  if (view_->FitMode() != PageView::Fit::None) {
    view_->FitTo(view_->FitMode());
  }
  UpdateControls();
}

int PreviewWindow::PageCount() const { return view_->PageCount(); }
int PreviewWindow::CurrentPage() const { return view_->CurrentPage(); }
void PreviewWindow::GoToPage(int index) { view_->GoTo(index); }
void PreviewWindow::FirstPage() { GoToPage(0); }
void PreviewWindow::PriorPage() { GoToPage(CurrentPage() - 1); }
void PreviewWindow::NextPage() { GoToPage(CurrentPage() + 1); }
void PreviewWindow::LastPage() { GoToPage(PageCount() - 1); }
double PreviewWindow::Zoom() const { return view_->Zoom(); }
void PreviewWindow::SetZoom(double zoom) { view_->SetZoom(zoom); }

// From 1.1 this goes to 1.25. The margin keeps a zoom that lies a rounding error below a step from
// choosing that same step. From 4.0 up it grows by a quarter, so 4.0 becomes 5.0, until SetZoom
// stops it at kMaxZoom.
void PreviewWindow::ZoomIn() {
  for (double z : kZoomSteps) {
    if (z > Zoom() + 1e-3) {
      SetZoom(z);
      return;
    }
  }
  SetZoom(Zoom() * 1.25);
}

// From 1.1 this goes to 1.0; at 0.25 and below it divides, so 0.25 becomes 0.2, down to kMinZoom.
void PreviewWindow::ZoomOut() {
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
    if (*it < Zoom() - 1e-3) {
      SetZoom(*it);
      return;
    }
  }
  SetZoom(Zoom() / 1.25);
}

void PreviewWindow::FitWidth() { view_->FitTo(PageView::Fit::Width); }
void PreviewWindow::FitPage() { view_->FitTo(PageView::Fit::Page); }

void PreviewWindow::ExportToPdf(const QString& path) {
  if (report_) {
    ExportPdf(*report_, path);
  }
}

void PreviewWindow::ExportToXlsx(const QString& path) {
  if (report_) {
    ExportXlsx(*report_, path);
  }
}

void PreviewWindow::PrintTo(QPrinter* printer) {
  if (report_) {
    // QPrinter gives 0 for fromPage() when no range was set, and printing then starts at page 1;
    // toPage() is passed on as it is.
    Print(*report_, printer, printer->fromPage() > 0 ? printer->fromPage() : 1, printer->toPage());
  }
}

// Runs the given export method on the path the user picks, adding the suffix when it is missing:
// "ventas" becomes "ventas.pdf", while "ventas.PDF" stays. The export methods let an Exception
// through, and it is shown here.
void PreviewWindow::AskAndExport(const QString& caption, const QString& filter,
                                 const QString& suffix,
                                 void (PreviewWindow::*exporter)(const QString&)) {
  QString path = QFileDialog::getSaveFileName(this, caption, QString(), filter);
  if (path.isEmpty()) {
    return;
  }
  if (!path.endsWith(u'.' + suffix, Qt::CaseInsensitive)) {
    path += u'.' + suffix;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    (this->*exporter)(path);
    QApplication::restoreOverrideCursor();
  } catch (const Exception& e) {
    // Restored before the message, so that its box does not open under the wait cursor.
    QApplication::restoreOverrideCursor();
    ShowError(e.Message());
  }
}

void PreviewWindow::AskAndPrint() {
  if (!report_ || PageCount() == 0) {
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, PageCount());
  dialog.setOption(QAbstractPrintDialog::PrintPageRange);
  if (dialog.exec() != QDialog::Accepted) {
    return;
  }
  try {
    PrintTo(&printer);
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
}

void PreviewWindow::ShowError(const QString& message) {
  QMessageBox::critical(this, windowTitle(), message);
}

void PreviewWindow::UpdateControls() {
  updating_ = true;
  const int count = PageCount();
  const int current = CurrentPage();
  // The maximum goes first because setValue clamps to it. Without pages it stays at 1, the minimum
  // of the box.
  pageBox_->setMaximum(std::max(1, count));
  pageBox_->setValue(current + 1);
  pageBox_->setEnabled(count > 1);
  pageCountLabel_->setText(QStringLiteral("de %1").arg(count));
  first_->setEnabled(current > 0);
  prior_->setEnabled(current > 0);
  next_->setEnabled(current < count - 1);
  last_->setEnabled(current < count - 1);
  exportPdf_->setEnabled(count > 0);
  exportXlsx_->setEnabled(count > 0);
  print_->setEnabled(count > 0);
  const int fitIndex = view_->FitMode() == PageView::Fit::Width  ? zoomBox_->count() - 2
                       : view_->FitMode() == PageView::Fit::Page ? zoomBox_->count() - 1
                                                                 : -1;
  if (fitIndex >= 0) {
    zoomBox_->setCurrentIndex(fitIndex);
  } else {
    // A zoom off the list, such as 1.1 from the wheel, selects no entry, and the box shows "110 %"
    // as its placeholder instead.
    const int at = zoomBox_->findData(Zoom());
    zoomBox_->setCurrentIndex(at);
    if (at < 0) {
      zoomBox_->setPlaceholderText(QStringLiteral("%1 %").arg(qRound(Zoom() * 100)));
    }
  }
  updating_ = false;
}

// The page keys move by whole pages, whatever the height of the view. Handled keys return at once,
// so the base class does not see them.
void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageDown: NextPage(); return;
    case Qt::Key_PageUp: PriorPage(); return;
    case Qt::Key_Escape: close(); return;
    default: QWidget::keyPressEvent(event);
  }
}

}  // namespace orvane::reporting
