// The company whose report it is: its header data and the folder its reports go to.

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "costs_report_parts.h"
#include "platform/db/database.h"

namespace orvane::server::costs {

// Reads a company's header data and report folder, decides whether a requested path belongs in
// that folder, and holds a report in a working place until it is finished. CheckPath compares the
// path with the folder that ReadCompany fills in, so the read comes first. ReportOutput takes a
// target path, offers a working file through Path(), and Commit() renames that file onto the
// target. Refusals leave through Fail, which does not return, so the code after each check may
// rely on it.
Company ReadCompany(db::Connection& db, int company) {
  const db::Params key = {{QStringLiteral("PCOD_EMPR"), Variant::FromInt16(int16_t(company))}};
  auto q = db.Select(
      QStringLiteral(
          "SELECT NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = :PCOD_EMPR"),
      key);
  if (!q->Next()) {
    Fail(QStringLiteral("La empresa %1 no existe.").arg(company));
  }
  Company c;
  c.name = Text(q->Value(0));
  c.nit = Number(q->Value(1));
  const Variant logo = q->Value(2);
  if (logo.IsBytes() && !logo.BytesRef().isEmpty()) {
    c.logo = QImage::fromData(logo.BytesRef());
  }
  c.folder = Text(db.SelectValue(
      QStringLiteral("SELECT ARC_PHAT FROM GN_PAKAC WHERE COD_EMPR = :PCOD_EMPR"), key));
  return c;
}

// The path must name a file of the company's report folder: a client chooses the name, never the
// place, so that no call can write over the server's own files.
void CheckPath(const Company& company, int code, const QString& path) {
  if (company.folder.isEmpty()) {
    Fail(QStringLiteral("La empresa %1 no tiene carpeta de reportes.").arg(code));
  }
  const QFileInfo folder(NativePath(company.folder));
  if (!folder.isDir()) {
    Fail(QStringLiteral("La carpeta de reportes %1 no existe.").arg(folder.filePath()));
  }
  const QFileInfo target(NativePath(path));
  const QFileInfo parent(target.absolutePath());
  // Canonical paths have links and ".." resolved, so /rep/../etc is compared as /etc. The slash
  // added to the root keeps /reports2 from passing as /reports, while subfolders are accepted. A
  // parent that does not exist has an empty canonical path and is refused.
  const QString root = folder.canonicalFilePath();
  const QString where = parent.canonicalFilePath();
  if (where.isEmpty() || (where != root && !where.startsWith(root + u'/'))) {
    Fail(QStringLiteral(
             "El reporte debe escribirse en la carpeta de reportes de la empresa (%1): %2")
             .arg(folder.filePath(), path));
  }
  if (target.isDir()) {
    Fail(QStringLiteral("La ruta del reporte es una carpeta: %1").arg(path));
  }
  if (!parent.isWritable()) {
    Fail(QStringLiteral("No es posible escribir en la carpeta %1.").arg(parent.filePath()));
  }
}

ReportOutput::ReportOutput(const QString& target) {
  const QFileInfo info(target);
  name_ = info.fileName();
  const QByteArray parent = QFile::encodeName(info.absolutePath());
  parent_ = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  QByteArray folder = parent + "/.orvane-report-XXXXXX";
  if (parent_ < 0 || !::mkdtemp(folder.data())) {  // mode 0700
    // errno is read before close(), which may change it. The descriptor is closed by hand because
    // the destructor does not run for an object whose constructor raised.
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    if (parent_ >= 0) ::close(parent_);
    Fail(QStringLiteral("No es posible escribir en la carpeta %1: %2")
             .arg(info.absolutePath(), why));
  }
  folder_ = QFile::decodeName(folder);
  file_ = folder_ + u'/' + name_;
}

ReportOutput::~ReportOutput() {
  if (!file_.isEmpty()) QFile::remove(file_);
  // what the writers may have left (their own temporary files) goes with the folder
  const QByteArray folder = QFile::encodeName(folder_);
  // rmdir only removes an empty folder, so its failure is the sign that files remain to be deleted
  // before the second try.
  if (!folder.isEmpty() && ::rmdir(folder.constData()) != 0) {
    for (const QFileInfo& f : QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden)) {
      QFile::remove(f.filePath());
    }
    ::rmdir(folder.constData());
  }
  ::close(parent_);
}

void ReportOutput::Commit() {
  const QByteArray from = QFile::encodeName(file_);
  const QByteArray to = QFile::encodeName(name_);
  if (::renameat(AT_FDCWD, from.constData(), parent_, to.constData()) != 0) {
    Fail(QStringLiteral("No es posible dejar el reporte en %1: %2")
             .arg(name_, QString::fromLocal8Bit(std::strerror(errno))));
  }
  // An empty file_ tells the destructor that the report has moved and only the working folder is
  // left to remove.
  file_.clear();
}

}  // namespace orvane::server::costs
