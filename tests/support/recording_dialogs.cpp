/*
 * Stands in for the dialogs service and turns each dialog into an entry of seen_, in call order,
 * so that no test waits for a user. The constructor installs the object and keeps the service it
 * replaces, which the destructor puts back; nested recorders must therefore end in reverse order.
 */
#include "recording_dialogs.h"

#include "platform/reporting/prepared_report.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"

namespace orvane::test {

RecordingDialogs::RecordingDialogs() : previous_(ui::Dialogs::Install(this)) {}

RecordingDialogs::~RecordingDialogs() { ui::Dialogs::Install(previous_); }

void RecordingDialogs::ShowMessage(const QString& text) {
  seen_.push_back({Kind::Message, text, QString()});
}

void RecordingDialogs::MessageBox(QWidget*, const QString& text, const QString& caption,
                                  ui::MessageIcon icon) {
  seen_.push_back({Kind::Box, text, caption, icon});
}

// Returns the preset answer whatever buttons the caller offers.
ui::ModalResult RecordingDialogs::MessageDlg(const QString& text, ui::MsgDlgType type,
                                             ui::MsgDlgButtons) {
  seen_.push_back({Kind::Question, text, ui::MsgDlgCaption(type)});
  return answer_;
}

void RecordingDialogs::ShowPreview(reporting::Report& report, QWidget*) {
  seen_.push_back({Kind::Preview, report.PreparedPages().Title(), QString(), ui::MessageIcon::None,
                   report.PreparedPages().PageCount()});
}

// Counts only the calls that turn busy on.
void RecordingDialogs::SetBusy(bool busy) {
  busy_ = busy;
  if (busy) ++busyTimes_;
}

}  // namespace orvane::test
