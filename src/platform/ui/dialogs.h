#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <functional>

class QWidget;

namespace orvane::reporting {
class Report;
}

// The dialogs of the platform that the module's logic shows: message boxes, confirmations, the
// preview of a prepared report and the busy cursor. The logic calls the current service, so that
// the same code runs in a window (WindowDialogs), in a command-line tool (ConsoleDialogs) and in
// tests.
namespace orvane::ui {

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };
enum class ModalResult { None, Ok, Cancel, Yes, No };

// Buttons of MessageDlg, combined with |.
enum MsgDlgButton : unsigned { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };
using MsgDlgButtons = unsigned;

class Dialogs {
 public:
  virtual ~Dialogs();

  // The platform's ShowMessage: the text with an OK button, captioned with the application
  // title.
  virtual void ShowMessage(const QString& text) = 0;
  // The operating system's message box with an OK button, owned by `owner` when given.
  virtual void MessageBox(QWidget* owner, const QString& text, const QString& caption,
                          MessageIcon icon) = 0;
  // The platform's MessageDlg: captioned by its type; answers the button pressed.
  virtual ModalResult MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons) = 0;
  // The operating system's message box with a caption of the caller's and a choice of buttons.
  // By default it is asked as MessageDlg asks.
  virtual ModalResult Ask(QWidget* owner, const QString& text, const QString& caption,
                          MessageIcon icon, MsgDlgButtons buttons);
  // Shows the prepared pages of the report component.
  virtual void ShowPreview(reporting::Report& report, QWidget* owner) = 0;
  // The hourglass while the operating system works for us, and back.
  virtual void SetBusy(bool busy) = 0;

  // The service the module's logic uses: the one installed, else WindowDialogs in a program with
  // widgets and ConsoleDialogs on the error output in any other.
  static Dialogs& Current();
  // Installs a service (not owned) and answers the previous one; nullptr goes back to the
  // default.
  static Dialogs* Install(Dialogs* dialogs);
};

// The caption MessageDlg gives each type: "Confirmar", "Error", "Información", "Advertencia".
QString MsgDlgCaption(MsgDlgType type);

// Message boxes and the preview window of the desktop.
class WindowDialogs : public Dialogs {
 public:
  void ShowMessage(const QString& text) override;
  void MessageBox(QWidget* owner, const QString& text, const QString& caption,
                  MessageIcon icon) override;
  ModalResult MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons) override;
  ModalResult Ask(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon,
                  MsgDlgButtons buttons) override;
  void ShowPreview(reporting::Report& report, QWidget* owner) override;
  void SetBusy(bool busy) override;
};

// Messages written as lines to a stream; questions answered without asking (by default Yes, or
// OK when there is no Yes: the command line was the user's answer); the preview handed to a
// function, or described by its page count.
class ConsoleDialogs : public Dialogs {
 public:
  explicit ConsoleDialogs(std::FILE* out = stderr);

  void SetAnswer(ModalResult answer) { answer_ = answer; }
  using PreviewHandler = std::function<void(reporting::Report& report)>;
  void SetOnPreview(PreviewHandler handler) { onPreview_ = std::move(handler); }

  void ShowMessage(const QString& text) override;
  void MessageBox(QWidget* owner, const QString& text, const QString& caption,
                  MessageIcon icon) override;
  ModalResult MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons) override;
  void ShowPreview(reporting::Report& report, QWidget* owner) override;
  void SetBusy(bool) override {}

 private:
  void Write(const QString& caption, const QString& text);
  std::FILE* out_;
  ModalResult answer_ = ModalResult::Yes;
  PreviewHandler onPreview_;
};

// Installs a service for the life of the object and puts the previous one back afterwards.
class ScopedDialogs {
 public:
  explicit ScopedDialogs(Dialogs& dialogs) : previous_(Dialogs::Install(&dialogs)) {}
  ~ScopedDialogs() { Dialogs::Install(previous_); }
  ScopedDialogs(const ScopedDialogs&) = delete;
  ScopedDialogs& operator=(const ScopedDialogs&) = delete;

 private:
  Dialogs* previous_;
};

}  // namespace orvane::ui
