/*
 * Holds prepared pages and shows them in one preview window at a time, sharing the pages with it.
 * A second showing deletes the first window, and a modal one keeps the caller waiting in a local
 * event loop.
 */
#include "platform/reporting/report.h"

#include <QEventLoop>

#include "platform/reporting/fp3_file.h"
#include "platform/reporting/prepared_report.h"
#include "platform/reporting/preview_window.h"

namespace orvane::reporting {

Report::Report(QObject* owner) : QObject(owner), pages_(std::make_shared<PreparedReport>()) {}

Report::~Report() {
  if (preview_) {
    delete preview_.data();
  }
}

void Report::SetPreparedPages(PreparedReport pages) {
  // A preview still showing keeps the pages it was given.
  pages_ = std::make_shared<PreparedReport>(std::move(pages));
}

void Report::LoadPreparedReport(const QString& path) {
  SetPreparedPages(orvane::reporting::LoadPreparedReport(path));
}

void Report::ShowPreparedReport(QWidget* parent) {
  if (preview_) {
    delete preview_.data();
  }
  preview_ = new PreviewWindow(parent);
  preview_->setAttribute(Qt::WA_DeleteOnClose);
  preview_->SetReport(pages_);
  if (onPreview_) {
    onPreview_(this);
  }
  if (!modal_) {
    preview_->show();
    return;
  }
  preview_->setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  // WA_DeleteOnClose turns closing into destruction, which ends the loop. Connected before show so
  // that no early close is missed.
  connect(preview_.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
  preview_->show();
  loop.exec();
}

}  // namespace orvane::reporting
