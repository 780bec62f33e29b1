/*
 * Shows where the dynamic loader finds each library of a fixed list, with its version and file
 * date, in a read-only grid. The constructor builds the in-memory dataset and ties it to the grid;
 * each show event then empties it and fills it again. For each name, getLibraryInfo asks the
 * loader for the path, and LeerVersionArchivo reads the version texts from an ELF section of that
 * file. The dataset must be created before MostrarInfoDependencias runs, since rows are appended
 * to it without a check.
 */
#include "forms/TDlgDependInfo.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>
#include <cstring>

#include "components/TOrvaneDBgrid.h"
#include "platform/data/client_dataset.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"

namespace orvane {

namespace {

const char kSeccionVersion[] = ".orvane_version";
const char kMarcaVersion[] = "ORVANE-VERSION";

// The bytes of one section of a 64-bit ELF file; empty when there is no such section.
QByteArray LeerSeccionElf(QFile& file, const char* nombre) {
  Elf64_Ehdr eh;
  if (file.read(reinterpret_cast<char*>(&eh), sizeof eh) != sizeof eh) return {};
  // The file must have the ELF magic, the 64-bit class and section headers of the size read below.
  // The index test keeps secciones[eh.e_shstrndx] in range and also turns away a file with no
  // sections, as no index is below 0.
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum) {
    return {};
  }
  std::vector<Elf64_Shdr> secciones(eh.e_shnum);
  if (!file.seek(qint64(eh.e_shoff))) return {};
  const qint64 bytes = qint64(sizeof(Elf64_Shdr)) * eh.e_shnum;
  if (file.read(reinterpret_cast<char*>(secciones.data()), bytes) != bytes) return {};
  const Elf64_Shdr& nombres = secciones[eh.e_shstrndx];
  // The size comes from the file itself, so a table of names above 16 MiB is refused before memory
  // is taken for it.
  if (nombres.sh_size > (1u << 24) || !file.seek(qint64(nombres.sh_offset))) return {};
  const QByteArray tabla = file.read(qint64(nombres.sh_size));
  for (const Elf64_Shdr& s : secciones) {
    // sh_name is an offset into the name table, so one past its end is skipped. A NOBITS section
    // takes no bytes in the file and has nothing to read. The strcmp below stops in time because a
    // QByteArray keeps a NUL after its data.
    if (s.sh_name >= size_t(tabla.size()) || s.sh_type == SHT_NOBITS) continue;
    if (std::strcmp(tabla.constData() + s.sh_name, nombre) != 0) continue;
    // The first section with the name settles the search; one above 1 MiB counts as absent.
    if (s.sh_size > (1u << 20) || !file.seek(qint64(s.sh_offset))) return {};
    return file.read(qint64(s.sh_size));
  }
  return {};
}

}  // namespace

TEXEVersionData LeerVersionArchivo(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    throw InOutError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  }
  TEXEVersionData v;
  const QByteArray seccion = LeerSeccionElf(file, kSeccionVersion);
  // Texts ended by NUL: the mark, the translation, then the values under it.
  const QList<QByteArray> textos = seccion.split('\0');
  // Without the section, split gives one empty text, which is not the mark: the version strings
  // stay empty and only the date is filled in below.
  if (!textos.isEmpty() && textos.front() == kMarcaVersion) {
    // campos and claves pair up by index, so a new entry must go at the same place in both; the
    // loop counts by claves alone.
    QString* const campos[] = {&v.CompanyName,      &v.FileDescription, &v.FileVersion,
                               &v.InternalName,     &v.LegalCopyright,  &v.LegalTrademarks,
                               &v.OriginalFilename, &v.ProductName,     &v.ProductVersion,
                               &v.Comments,         &v.PrivateBuild,    &v.SpecialBuild};
    static const char* const claves[] = {"CompanyName",      "FileDescription", "FileVersion",
                                         "InternalName",     "LegalCopyright",  "LegalTrademarks",
                                         "OriginalFilename", "ProductName",     "ProductVersion",
                                         "Comments",         "PrivateBuild",    "SpecialBuild"};
    for (const QByteArray& texto : textos) {
      const qsizetype igual = texto.indexOf('=');
      // Skips texts with no '=' (the mark is one) or with nothing before it. Only the first '='
      // divides, so "Comments=a=b" stores "a=b"; if a key repeats, the last one stays.
      if (igual <= 0) continue;
      const QByteArray clave = texto.left(igual);
      for (size_t i = 0; i < std::size(claves); ++i) {
        if (clave == claves[i]) *campos[i] = QString::fromUtf8(texto.mid(igual + 1));
      }
    }
  }
  const QFileInfo info(fileName);
  if (info.lastModified().isValid()) {
    v.DateModified = rtl::DateTimeToStr(rtl::FromQDateTime(info.lastModified()));
  }
  return v;
}

const QStringList& LibreriasVinculadas() {
  // The suite's own libraries, then the runtime libraries that they load.
  static const QStringList lista = {
      QStringLiteral("libCPelcora.so"), QStringLiteral("libQelError.so"),
      QStringLiteral("libQelNota.so"),  QStringLiteral("libQt6Core.so.6"),
      QStringLiteral("libQt6Gui.so.6"), QStringLiteral("libQt6Widgets.so.6"),
      QStringLiteral("libstdc++.so.6")};
  return lista;
}

TDlgDependInfo::TDlgDependInfo(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("DlgDependInfo"));
  setWindowTitle(QStringLiteral("Librerías Vinculadas"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setMinimumSize(629, 194);
  resize(760, 240);
  DtsMain = new data::DataSource(this);
  DtsMain->setObjectName(QStringLiteral("DtsMain"));
  DbgMain = new TOrvaneDBgrid(this);
  DbgMain->setObjectName(QStringLiteral("DbgMain"));
  DbgMain->setAccessibleName(windowTitle());
  DbgMain->SetReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(DbgMain);
  // Comes last because FormCreate uses DtsMain and DbgMain.
  FormCreate();
}

// Defined here, where ClientDataSet is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TDlgDependInfo::~TDlgDependInfo() = default;

void TDlgDependInfo::FormCreate() {
  if (FcdsMain && FcdsMain->Active()) FcdsMain->Close();
  FcdsMain = std::make_unique<data::ClientDataSet>();
  FcdsMain->setObjectName(QStringLiteral("cdsMain"));
  data::FieldDefs& defs = FcdsMain->FieldDefs();
  defs.Add(QStringLiteral("LIB_NOMB"), data::FieldType::WideString, 255);
  defs.Add(QStringLiteral("LIB_FILE"), data::FieldType::WideString, 1024);
  defs.Add(QStringLiteral("LIB_VERS"), data::FieldType::WideString, 80);
  defs.Add(QStringLiteral("LIB_FECH"), data::FieldType::WideString, 80);
  FcdsMain->CreateDataSet();
  // In the order of the field definitions above, as the titles are set by position.
  const char* const titulos[] = {"Nombre", "Ruta", "Versión", "Fecha"};
  for (int i = 0; i < 4; ++i) {
    FcdsMain->Fields()[size_t(i)]->SetDisplayLabel(QString::fromUtf8(titulos[i]));
  }
  DtsMain->SetDataSet(FcdsMain.get());
  DbgMain->SetDataSource(DtsMain);
  QList<ui::GridColumn> columnas;
  // Columns go by field name, not position. The widths add up to 670, which fits the initial 760.
  for (const auto& [campo, ancho] : {std::pair{"LIB_NOMB", 150}, std::pair{"LIB_FILE", 300},
                                     std::pair{"LIB_VERS", 80}, std::pair{"LIB_FECH", 140}}) {
    ui::GridColumn c;
    c.FieldName = QString::fromLatin1(campo);
    c.Width = ancho;
    columnas << c;
  }
  DbgMain->SetColumns(columnas);
}

void TDlgDependInfo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QWidget* owner = parentWidget()) {
    move(owner->window()->geometry().center() - rect().center());
  }
  MostrarInfoDependencias();
}

TDependInfo TDlgDependInfo::getLibraryInfo(const QString& FileName) {
  TDependInfo info;
  // A name without a slash goes through the loader's search; when the library is already in the
  // process, the handle is for that loaded copy. RTLD_LOCAL keeps its symbols from resolving
  // references in libraries loaded later.
  void* handle = dlopen(FileName.toLocal8Bit().constData(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return info;
  link_map* mapa = nullptr;
  // The link map belongs to the loader, so its path is copied into cargada before dlclose. With no
  // path, info goes back empty and the library gets no row.
  if (dlinfo(handle, RTLD_DI_LINKMAP, &mapa) == 0 && mapa && mapa->l_name && *mapa->l_name) {
    const QFileInfo cargada(QString::fromLocal8Bit(mapa->l_name));
    info.FileName = FileName;
    info.Ruta = cargada.absolutePath();
    try {
      const TEXEVersionData v = LeerVersionArchivo(info.Ruta + QLatin1Char('/') + FileName);
      info.Version = v.FileVersion;
      info.Fecha = v.DateModified;
    } catch (const std::exception&) {
      // The place is known even when the file cannot be read.
    }
    if (info.Version.isEmpty()) {
      // A library of the system tells its version in the name of the file it is.
      const QString real = QFileInfo(cargada.canonicalFilePath()).fileName();
      // Follows links to the real file first: a link ending in ".so.1" to "libx.so.1.2.3" gives
      // "1.2.3". The 4 is the length of ".so."; a name without it leaves the version empty.
      const qsizetype so = real.indexOf(QStringLiteral(".so."));
      if (so >= 0) info.Version = real.mid(so + 4);
    }
  }
  dlclose(handle);
  return info;
}

void TDlgDependInfo::MostrarInfoDependencias() {
  FcdsMain->EmptyDataSet();
  for (const QString& nombre : LibreriasVinculadas()) {
    const TDependInfo info = getLibraryInfo(nombre);
    // An empty path marks a library that did not load, so it is left out instead of showing a
    // blank row.
    if (info.Ruta.trimmed().isEmpty()) continue;
    if (FcdsMain->State() != data::DataSetState::Browse) FcdsMain->Cancel();
    FcdsMain->AppendRecord(
        {Variant(info.FileName), Variant(info.Ruta), Variant(info.Version), Variant(info.Fecha)});
  }
  // Appending leaves the cursor on the newest row; the list should open at its top.
  FcdsMain->First();
}

}  // namespace orvane
