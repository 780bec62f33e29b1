/*
 * Shows messages, questions and report previews through the current Dialogs service, on the
 * desktop or as lines of text. Dialogs::Current prefers the installed service and otherwise picks
 * a default by the kind of application object. On the desktop MessageDlg adds a caption and icon
 * and hands over to Ask; on the console Ask is the base class's, which hands over to MessageDlg.
 * Both services pass message text through Lines before showing it.
 */
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>

#include "platform/reporting/prepared_report.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/ui/application.h"

namespace orvane::ui {

namespace {

Dialogs*& Installed() {
  static Dialogs* dialogs = nullptr;
  return dialogs;
}

// The system's texts break lines with carriage returns; the desktop and the terminal with line
// feeds.
QString Lines(QString text) {
  // The pair goes first: replacing single carriage returns first would turn one line break into
  // two.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

MessageIcon DlgIcon(MsgDlgType type) {
  switch (type) {
    case MsgDlgType::Warning: return MessageIcon::Warning;
    case MsgDlgType::Error: return MessageIcon::Error;
    case MsgDlgType::Information: return MessageIcon::Information;
    case MsgDlgType::Confirmation: return MessageIcon::Question;
    case MsgDlgType::Custom: break;
  }
  return MessageIcon::None;
}

}  // namespace

Dialogs::~Dialogs() = default;

// The owner and caption are dropped here, and MessageIcon::None is asked as Information. A service
// whose MessageDlg calls Ask must override Ask, or the two would call each other without end.
ModalResult Dialogs::Ask(QWidget*, const QString& text, const QString&, MessageIcon icon,
                         MsgDlgButtons buttons) {
  const MsgDlgType type = icon == MessageIcon::Question  ? MsgDlgType::Confirmation
                          : icon == MessageIcon::Error   ? MsgDlgType::Error
                          : icon == MessageIcon::Warning ? MsgDlgType::Warning
                                                         : MsgDlgType::Information;
  return MessageDlg(text, type, buttons);
}

Dialogs& Dialogs::Current() {
  if (Installed()) return *Installed();
  // Tested on each call that finds nothing installed, so calls made before the QApplication exists
  // get the console and later ones the window. Each default is built at its first use and then
  // kept.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    static WindowDialogs window;
    return window;
  }
  static ConsoleDialogs console;
  return console;
}

// The caller holds the previous service to put it back, so nested installs must be undone in
// reverse order.
Dialogs* Dialogs::Install(Dialogs* dialogs) {
  Dialogs* previous = Installed();
  Installed() = dialogs;
  return previous;
}

QString MsgDlgCaption(MsgDlgType type) {
  switch (type) {
    case MsgDlgType::Warning: return QStringLiteral("Advertencia");
    case MsgDlgType::Error: return QStringLiteral("Error");
    case MsgDlgType::Information: return QStringLiteral("Información");
    case MsgDlgType::Confirmation: return QStringLiteral("Confirmar");
    case MsgDlgType::Custom: break;
  }
  return Application::Instance().Title();
}

// --- WindowDialogs -------------------------------------------------------------------------------

void WindowDialogs::ShowMessage(const QString& text) {
  MessageBox(nullptr, text, Application::Instance().Title(), MessageIcon::None);
}

void WindowDialogs::MessageBox(QWidget* owner, const QString& text, const QString& caption,
                               MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), caption, Lines(text), QMessageBox::Ok, owner);
  // Left to itself, QMessageBox guesses the format and would render text that looks like HTML as
  // markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

ModalResult WindowDialogs::MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons) {
  return Ask(nullptr, text, MsgDlgCaption(type), DlgIcon(type), buttons);
}

ModalResult WindowDialogs::Ask(QWidget* owner, const QString& text, const QString& caption,
                               MessageIcon icon, MsgDlgButtons buttons) {
  QMessageBox box(BoxIcon(icon), caption, Lines(text), QMessageBox::NoButton, owner);
  box.setTextFormat(Qt::PlainText);
  struct Choice {
    MsgDlgButton button;
    const char* caption;
    QMessageBox::ButtonRole role;
    ModalResult result;
  };
  // Each row is added when its bit is in the mask: mbYes | mbNo is 12, which matches 4 and 8 and
  // so adds the first two.
  static const Choice kChoices[] = {
      {mbYes, "&Sí", QMessageBox::YesRole, ModalResult::Yes},
      {mbNo, "&No", QMessageBox::NoRole, ModalResult::No},
      {mbOK, "Aceptar", QMessageBox::AcceptRole, ModalResult::Ok},
      {mbCancel, "Cancelar", QMessageBox::RejectRole, ModalResult::Cancel},
  };
  std::vector<std::pair<QAbstractButton*, ModalResult>> added;
  for (const Choice& c : kChoices) {
    if (buttons & c.button) {
      added.emplace_back(box.addButton(QString::fromUtf8(c.caption), c.role), c.result);
    }
  }
  // An empty mask would leave nothing to press, so it gets an OK.
  if (added.empty()) added.emplace_back(box.addButton(QMessageBox::Ok), ModalResult::Ok);
  box.exec();
  // Buttons are matched by pointer, since exec returns no standard button code for buttons added
  // with their own captions.
  for (const auto& [button, result] : added) {
    if (box.clickedButton() == button) return result;
  }
  return ModalResult::Cancel;  // closed with Escape or the title bar
}

void WindowDialogs::ShowPreview(reporting::Report& report, QWidget* owner) {
  // The preview carries the module's title, not the host program's; the report's own preview
  // event still comes last and may change it.
  const reporting::Report::PreviewEvent own = report.OnPreview();
  // The handler refers to `own` without copying it, so it must be off the report before `own` is
  // destroyed.
  report.SetOnPreview([&own](reporting::Report* sender) {
    const QString& title = Application::Instance().Title();
    if (!title.isEmpty()) sender->Preview()->setWindowTitle(title);
    if (own) own(sender);
  });
  // Declared after `own` and so destroyed before it; puts the report's handler back even when
  // showing the preview throws.
  struct Restore {
    reporting::Report& report;
    const reporting::Report::PreviewEvent& own;
    ~Restore() { report.SetOnPreview(own); }
  } restore{report, own};
  report.ShowPreparedReport(owner);
}

// Qt stacks override cursors: one call with false removes them all, however many calls with true
// came before.
void WindowDialogs::SetBusy(bool busy) {
  if (busy) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
}

// --- ConsoleDialogs ------------------------------------------------------------------------------

ConsoleDialogs::ConsoleDialogs(std::FILE* out) : out_(out) {}

// A blank caption is left out together with its colon: "Error" and "Disk full" give "Error: Disk
// full", while an empty caption gives "Disk full" alone.
void ConsoleDialogs::Write(const QString& caption, const QString& text) {
  QString line = Lines(text);
  if (!caption.trimmed().isEmpty()) line = caption.trimmed() + QLatin1String(": ") + line;
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out_);
  std::fflush(out_);
}

void ConsoleDialogs::ShowMessage(const QString& text) { Write(QString(), text); }

void ConsoleDialogs::MessageBox(QWidget*, const QString& text, const QString& caption,
                                MessageIcon) {
  Write(caption, text);
}

// Nothing is read from the user: the preset answer is given if its button is offered. With Yes
// preset and mbOK | mbCancel, Yes is not offered and the answer becomes Ok.
ModalResult ConsoleDialogs::MessageDlg(const QString& text, MsgDlgType type,
                                       MsgDlgButtons buttons) {
  auto offers = [buttons](ModalResult r) {
    switch (r) {
      case ModalResult::Yes: return (buttons & mbYes) != 0;
      case ModalResult::No: return (buttons & mbNo) != 0;
      // No buttons at all counts as OK, as in WindowDialogs::Ask.
      case ModalResult::Ok: return (buttons & mbOK) != 0 || buttons == 0;
      case ModalResult::Cancel: return (buttons & mbCancel) != 0;
      case ModalResult::None: break;
    }
    return false;
  };
  ModalResult answer = answer_;
  if (!offers(answer)) {
    // The answer set is not among the buttons: the first one offered, the affirmative first.
    for (ModalResult r :
         {ModalResult::Yes, ModalResult::Ok, ModalResult::No, ModalResult::Cancel}) {
      if (offers(r)) {
        answer = r;
        break;
      }
    }
  }
  // Indexed by the value of ModalResult, so the order must follow that enum: Ok is 1, Yes is 3.
  static const char* const kAnswers[] = {"", "Aceptar", "Cancelar", "Sí", "No"};
  QString shown = text;
  // A question is written with its answer and without a caption, as in "¿Borrar el registro? Sí".
  if (type == MsgDlgType::Confirmation) {
    shown += QLatin1Char(' ') + QString::fromUtf8(kAnswers[int(answer)]);
  }
  Write(type == MsgDlgType::Confirmation ? QString() : MsgDlgCaption(type), shown);
  return answer;
}

void ConsoleDialogs::ShowPreview(reporting::Report& report, QWidget*) {
  // A handler takes over the preview entirely, and the summary line is not written.
  if (onPreview_) {
    onPreview_(report);
    return;
  }
  const int pages = report.PreparedPages().PageCount();
  Write(QString(), QStringLiteral("Vista previa de \"%1\": %2 página(s).")
                       .arg(report.PreparedPages().Title())
                       .arg(pages));
}

}  // namespace orvane::ui
