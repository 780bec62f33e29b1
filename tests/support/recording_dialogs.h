#pragma once

#include <QString>
#include <vector>

#include "platform/ui/dialogs.h"

namespace orvane::test {

// A dialogs service that shows nothing: it records every message, question and preview and
// answers questions as told. Installed for the life of the object.
class RecordingDialogs : public ui::Dialogs {
 public:
  enum class Kind { Message, Box, Question, Preview };
  struct Shown {
    Kind kind;
    QString text;
    QString caption;
    ui::MessageIcon icon = ui::MessageIcon::None;
    int pages = 0;  // a preview's page count
  };

  RecordingDialogs();
  ~RecordingDialogs() override;

  void SetAnswer(ui::ModalResult answer) { answer_ = answer; }
  const std::vector<Shown>& Seen() const { return seen_; }
  bool Busy() const { return busy_; }
  int BusyTimes() const { return busyTimes_; }

  void ShowMessage(const QString& text) override;
  void MessageBox(QWidget* owner, const QString& text, const QString& caption,
                  ui::MessageIcon icon) override;
  ui::ModalResult MessageDlg(const QString& text, ui::MsgDlgType type,
                             ui::MsgDlgButtons buttons) override;
  void ShowPreview(reporting::Report& report, QWidget* owner) override;
  void SetBusy(bool busy) override;

 private:
  std::vector<Shown> seen_;
  ui::ModalResult answer_ = ui::ModalResult::Yes;
  bool busy_ = false;
  int busyTimes_ = 0;
  ui::Dialogs* previous_;
};

}  // namespace orvane::test
