// The demonstration data: two companies with their users, employees, contracts and two years of
// payroll accounting movements, built from a fixed seed so that every run writes the same rows.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "platform/db/database.h"
#include "platform/rtl/date_time.h"
#include "schema/schema.h"

namespace orvane::server::schema {

namespace {

using rtl::EncodeDate;

// splitmix64: small, fast, and the same sequence on every platform.
class Random {
 public:
  // The generator is a counter with a mixing function, so any seed works, zero included; nothing
  // has to be warmed up first.
  explicit Random(uint64_t seed) : state_(seed) {}
  // Each call adds a fixed odd step to the state and scrambles a copy of it. The n-th number
  // therefore depends only on the seed and on n, and the additions and multiplications wrap at 64
  // bits by design.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Both ends are included: Range(0, 30) takes the number modulo 31 and yields 0 to 30. `high`
  // must not be below `low`; with high equal to low - 1 the divisor would be zero. Each call uses
  // up one number, so adding or removing a call anywhere shifts every later value of the same
  // generator.
  int Range(int low, int high) { return low + int(Next() % uint64_t(high - low + 1)); }
  // Range gives 1 to 100, so 0 percent is never true and 100 percent always is. A number is drawn
  // even in those cases.
  bool Chance(int percent) { return Range(1, 100) <= percent; }
  // The array length is deduced, so a list can grow without touching the callers, though its picks
  // then change. Repeating an entry gives it weight: "T" stands three times among the five of
  // kPayments and comes up about 60% of the time.
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Next() % N];
  }

 private:
  uint64_t state_;
};

// A null pointer becomes a database NULL, which lets the tables of literals below use nullptr for
// a column without a value, such as the message of a user who is not blocked.
Variant Text(const char* utf8) { return utf8 ? Variant(QString::fromUtf8(utf8)) : Variant::Null(); }
// The value is cut to 16 bits, so only numbers up to 32767 may pass through here. Larger ones,
// such as the movement counter or the level numbers built from a cost centre, are given as plain
// int instead.
Variant Small(int value) { return Variant::FromInt16(int16_t(value)); }

// The letterhead logo of a demo company (PNG, built into the library).
Variant Logo(int company) {
  QFile file(QStringLiteral(":/demo/logos/empresa%1.png").arg(company));
  // A logo that cannot be opened stops the whole load: the exception leaves InsertDemoData before
  // its Commit.
  if (!file.open(QIODevice::ReadOnly)) {
    throw Exception(QStringLiteral("The logo of demo company %1 is missing").arg(company));
  }
  return Variant(file.readAll());
}
Variant Day(double date) { return Variant::FromDate(date); }
// Pesos with cents, exactly.
Variant Money(double value) { return Variant::FromCurrency(std::round(value * 100) / 100); }

// 9 December 2025, 12:00.
constexpr double kAuditMoment = 46000.5;

// What the employees and contracts are made of.
const char* const kMen[] = {"Juan Carlos", "Andrés",    "Luis Fernando", "José", "Óscar",
                            "Jesús",       "Sebastián", "Camilo",        "Iván", "Nicolás"};
const char* const kWomen[] = {"María José", "Ana Lucía", "Ángela",   "Mónica", "Sofía",
                              "Valentina",  "Inés",      "Verónica", "Paula",  "Bibiana"};
const char* const kSurnames[] = {"Pérez", "Gómez",   "Rodríguez", "Muñoz",  "Martínez", "Peña",
                                 "Núñez", "Castaño", "Londoño",   "Zúñiga", "Ramírez",  "Ibáñez",
                                 "Ortiz", "Suárez",  "Velásquez", "Díaz"};
const char* const kCivilStates[] = {"S", "C", "U", "V", "D"};
const char* const kPositions[] = {"GER01", "JEF02", "ANA03", "AUX04", "OPE05", "TEC06", "VEN07"};
const char* const kContractKinds[] = {"I", "F", "O"};       // indefinite, fixed term, per work
const char* const kPayments[] = {"T", "T", "T", "C", "E"};  // transfer, cheque, cash
// Two thresholds further down split this list. Salaries up to 2600000 (the first four) also get
// the transport allowance in Month, and those from 12000000 (only the last) get salary type "I" in
// ContractRow. Changing the amounts can leave one of these cases without any example.
const int kSalaries[] = {1300000, 1450000, 1800000, 2400000, 3200000, 4500000, 7800000, 12500000};
// Most contracts are active; one in twenty of each other status.
const char kStatus[] = "AAAAAAAAAAAAAAAIIPJB";

// One entry decides three things about an employee: the accounts the payroll is booked to, the
// project on the movements, and the level columns of the contract, which are computed from `code`.
struct CostCentre {
  int code;
  // Exactly the first four digits of an account; Line appends the two digits of the payroll item.
  // Each group used here needs its accounts in Chart, or movements would name accounts the chart
  // does not list.
  const char* group;    // expense group of its accounts
  const char* project;  // project element of its work, or none
};
// One centre is picked per employee with equal chance. Centre 4001 has no project here because
// Employees draws one from kProjects for each employee of that centre.
const CostCentre kCentres[] = {
    {1001, "5105", nullptr},         {1002, "5105", nullptr}, {2001, "7205", "PEP-PLANTA-01"},
    {2002, "7205", "PEP-PLANTA-02"}, {3001, "5205", nullptr}, {4001, "7205", nullptr},
};
// Projects of the projects cost centre.
const char* const kProjects[] = {"PEP-OBRA-101", "PEP-OBRA-102", "PEP-OBRA-205", "PEP-IMPL-300"};

// Writes the whole data set through one connection. The methods share the date the data is built
// around, the audit values and the first employee of each company, so an object is meant for one
// call of Write.
class DemoWriter {
 public:
  // A given `today` is stripped of its time of day; zero or a negative value means the machine's
  // current date. All periods and relative dates follow from it, so two runs agree in their dates
  // only when they work with the same day.
  DemoWriter(db::Connection& db, const DemoOptions& options)
      : db_(db),
        options_(options),
        today_(options.today > 0 ? rtl::DateOf(options.today) : rtl::Today()) {
    int day;
    rtl::DecodeDate(today_, &year_, &month_, &day);
    // Every demo row was "added" by ORVANE at one fixed moment.
    audit_ = {Variant("ORVANE"), Day(kAuditMoment), Variant("A")};
  }

  // The order matters at least for Notes, which links a note to the employee number that
  // Employees(1, ...) stored; called earlier it would write 0.
  void Write() {
    Companies();
    Users();
    Programs();
    Countries();
    Documents();
    for (int company : {1, 2}) {
      AccountingTypes(company);
      // Only company 1 follows the requested number of employees; company 2 keeps 40.
      Employees(company, company == 1 ? options_.employees : 40);
    }
    Notes();
  }

 private:
  // --- helpers ---

  // Rows of a table; the audit columns are added to every row when asked for.
  void Insert(const char* table, QStringList columns, const std::vector<VariantList>& rows,
              bool audit = true) {
    // The names are added at the end in the same order as the values in audit_, and before the
    // bulk insert is created, since that takes the column list. A caller that already names these
    // columns must pass false.
    if (audit)
      columns << "ACT_USUA"
              << "ACT_HORA"
              << "ACT_ESTA";
    auto bulk = db_.BulkInsertInto(QLatin1String(table), columns);
    // The row is copied on purpose: the audit values are appended to the copy and the caller's
    // rows stay as they were.
    for (VariantList row : rows) {
      if (audit) row.insert(row.end(), audit_.begin(), audit_.end());
      bulk->AddRow(row);
    }
    bulk->Finish();
  }

  // --- companies, users, programs ---

  void Companies() {
    Insert(
        "GN_EMPRE", {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "NIT_EMPR", "PAI_EMPR", "BMP_REPO"},
        {{Small(1), "ORVDEMO", Text("Orvane Demostración S.A."), 900123456.0, Small(1), Logo(1)},
         {Small(2), "NEXSERV", Text("Nexamark Servicios Ltda."), 830987654.0, Small(1), Logo(2)}});
    // A shared folder per company for the reports the server writes.
    // Without a data folder, beside an SQLite database file, else in the current folder.
    QString data = options_.dataFolder;
    // An in-memory SQLite database has no file to sit beside, so it is excluded here and falls
    // through to the current folder, like the other engines.
    if (data.isEmpty() && db_.GetEngine() == db::Engine::SQLite &&
        db_.DatabaseName() != QLatin1String(":memory:")) {
      data = QFileInfo(db_.DatabaseName()).absolutePath();
    }
    const QDir root(data.isEmpty() ? QDir::currentPath() : data);
    std::vector<VariantList> folders;
    for (int company : {1, 2}) {
      const QString folder =
          QDir::cleanPath(root.absoluteFilePath(QStringLiteral("reportes/empresa%1").arg(company)));
      // mkpath creates the parent folders too and succeeds when the folder is already there, so a
      // repeated run does not fail here. Folders are outside the database transaction: they stay
      // on disk if a later step raises.
      if (!QDir().mkpath(folder)) {
        throw Exception(QStringLiteral("Cannot create the report folder %1").arg(folder));
      }
      folders.push_back({Small(company), QDir::toNativeSeparators(folder)});
    }
    Insert("GN_PAKAC", {"COD_EMPR", "ARC_PHAT"}, folders);
    // Company 1 leaves the last five days out of its reports; company 2 reports up to today.
    Insert("PE_CONFI", {"COD_EMPR", "NRO_DPGD"}, {{Small(1), Small(5)}, {Small(2), Small(0)}});
  }

  void Users() {
    struct User {
      const char* code;
      const char* name;
      const char* type;
      const char* blocked;
      const char* message;
    };
    const User users[] = {
        {"ADMIN", "Administrador del Sistema", "D", "N", nullptr},
        {"AUDITOR", "Auditoría Interna", "A", "N", nullptr},
        {"CONSULTA", "Usuario de Consulta", "C", "N", nullptr},
        {"NOMINA", "Analista de Nómina", "C", "N", nullptr},
        {"BLOQUEADO", "Usuario Bloqueado", "D", "S",
         "Su usuario está bloqueado. Comuníquese con el administrador de Orvane."},
        {"SINEMPRESA", "Usuario sin Empresas", "D", "N", nullptr},
    };
    std::vector<VariantList> rows;
    for (const User& u : users) {
      const QString code = QString::fromLatin1(u.code);
      // All users get the same password from the options, hashed once for each of them. Without a
      // hash function the result is an empty string, which the row below stores as NULL.
      const QString hash =
          options_.hashPassword ? options_.hashPassword(options_.password) : QString();
      rows.push_back({code, Text(u.name), hash.isEmpty() ? Variant::Null() : Variant(hash),
                      Text(u.type), Text(u.blocked), Text(u.message),
                      code.toLower() + QStringLiteral("@orvane.test")});
    }
    Insert("GN_USUAR",
           {"COD_USUA", "NOM_USUA", "PAS_USUA", "TIP_USUA", "BLO_USUA", "MEN_BLOQ", "USU_MBOX"},
           rows);

    // Permission letters: type "D" runs everything, "A" audits (consults only), "C" as its flags
    // say. CONSULTA has no permission for company 2, SINEMPRESA for none.
    struct Permission {
      const char* user;
      int company;
      const char* type;
      const char* consult;
      const char* run;
    };
    // The rows cover the combinations of the two flags that occur: both set, consult only
    // (AUDITOR, and NOMINA in company 1) and run only (NOMINA in company 2). The blocked user has
    // a full permission here, so the block itself is the only thing that tells it apart.
    const Permission permissions[] = {
        {"ADMIN", 1, "D", "S", "S"},    {"ADMIN", 2, "D", "S", "S"},
        {"AUDITOR", 1, "A", "S", "N"},  {"AUDITOR", 2, "A", "S", "N"},
        {"CONSULTA", 1, "C", "S", "S"}, {"NOMINA", 1, "C", "S", "N"},
        {"NOMINA", 2, "C", "N", "S"},   {"BLOQUEADO", 1, "D", "S", "S"},
    };
    rows.clear();
    for (const Permission& p : permissions) {
      rows.push_back({Text(p.user), Small(p.company), Text(p.type), Text(p.consult), Text(p.run)});
    }
    Insert("GN_UEMPR", {"COD_USUA", "COD_EMPR", "TIP_USUA", "PER_CONS", "PER_EJEC"}, rows);
  }

  void Programs() {
    Insert("GN_PROGR", {"COD_PROG", "NOM_PROG"},
           {{"ZPelcora", Text("Nómina - Reporte de Costos y Gastos")},
            {"ORVCLI", Text("Orvane - Línea de comandos")}});
    // Ties three of the four variables defined below to the report program; NMLIQRET is defined
    // without belonging to any program.
    Insert("GN_DDIGI", {"COD_PROG", "COD_VARI"},
           {{"ZPelcora", "NMCOSREV"}, {"ZPelcora", "NMCOSDEC"}, {"ZPelcora", "NMCOSFEC"}});
    // The company and country columns appear in all four combinations of zero and nonzero: 0/0,
    // 1/1, 2/0 and 0/1. NMCOSDEC is the one variable with a row per company, with 0 decimals for
    // company 1 and 2 for company 2.
    Insert(
        "GN_DIGIF", {"COD_VARI", "EMP_VARI", "PAI_VARI", "DES_VARI", "VAL_VARI"},
        {{"NMCOSREV", Small(0), Small(0),
          Text("Incluye en el reporte de costos las reversiones de movimientos contables."), "S"},
         {"NMCOSDEC", Small(1), Small(1),
          Text("Decimales con que el reporte de costos muestra los valores."), "0"},
         {"NMCOSDEC", Small(2), Small(0),
          Text("Decimales con que el reporte de costos muestra los valores."), "2"},
         {"NMCOSFEC", Small(0), Small(1), Text("Formato de fecha de los reportes de nómina."),
          "dd/MM/yyyy"},
         {"NMLIQRET", Small(0), Small(0),
          Text("Liquida la retención en la fuente en la nómina quincenal."), "N"}});
  }

  void Countries() {
    Insert("GN_PAISE", {"COD_PAIS", "NOM_PAIS", "ABR_PAIS", "IND_PAIS", "COD_MONE"},
           {{Small(0), Text("NO DEFINIDO"), Variant::Null(), Variant::Null(), Variant::Null()},
            {Small(1), Text("COLOMBIA"), "COL", "57", "COP"},
            {Small(2), Text("ECUADOR"), "ECU", "593", "USD"},
            {Small(3), Text("PERÚ"), "PER", "51", "PEN"},
            {Small(4), Text("MÉXICO"), "MEX", "52", "MXN"},
            {Small(5), Text("ESPAÑA"), "ESP", "34", "EUR"}});
    // A place is named by its path, with 0 for the levels below it: 1/5/0/0 is Antioquia, 1/5/1/0
    // Medellín and 1/5/1/14 El Poblado. A code means something only under its parent: municipality
    // 1 is Medellín in department 5 and Cali in department 76.
    struct Division {
      int country, department, municipality, locality;
      const char* name;
    };
    const Division divisions[] = {
        {1, 0, 0, 0, "COLOMBIA"},     {1, 5, 0, 0, "ANTIOQUIA"},
        {1, 5, 1, 0, "MEDELLÍN"},     {1, 5, 88, 0, "BELLO"},
        {1, 5, 266, 0, "ENVIGADO"},   {1, 5, 1, 1, "POPULAR"},
        {1, 5, 1, 14, "EL POBLADO"},  {1, 8, 0, 0, "ATLÁNTICO"},
        {1, 8, 1, 0, "BARRANQUILLA"}, {1, 11, 0, 0, "BOGOTÁ D.C."},
        {1, 11, 1, 0, "BOGOTÁ D.C."}, {1, 11, 1, 1, "USAQUÉN"},
        {1, 11, 1, 2, "CHAPINERO"},   {1, 11, 1, 3, "SANTA FE"},
        {1, 11, 1, 11, "SUBA"},       {1, 76, 0, 0, "VALLE DEL CAUCA"},
        {1, 76, 1, 0, "CALI"},        {1, 76, 520, 0, "PALMIRA"},
        {2, 0, 0, 0, "ECUADOR"},      {2, 17, 0, 0, "PICHINCHA"},
        {2, 17, 1, 0, "QUITO"},       {3, 15, 0, 0, "LIMA"},
        {3, 15, 1, 0, "LIMA"},
    };
    std::vector<VariantList> rows;
    for (const Division& d : divisions) {
      rows.push_back({Small(d.country), Small(d.department), Small(d.municipality),
                      Small(d.locality), Text(d.name)});
    }
    Insert("GN_DIVIP", {"COD_PAIS", "COD_DPTO", "COD_MPIO", "COD_LOCA", "NOM_MPIO"}, rows);
  }

  // Document types with a consecutive of each period kind: permanent, yearly and monthly.
  void Documents() {
    std::vector<VariantList> documents, consecutives, periods;
    for (int company : {1, 2}) {
      documents.push_back(
          {Small(company), Small(1), Text("Liquidación de contrato"), "S", Small(1)});
      documents.push_back({Small(company), Small(2), Text("Certificado laboral"), "S", Small(2)});
      documents.push_back({Small(company), Small(3), Text("Comprobante de nómina"), "S", Small(3)});
      // The memo is the one document without a consecutive: "N" goes together with a NULL in
      // COD_CONS.
      documents.push_back(
          {Small(company), Small(4), Text("Memorando interno"), "N", Variant::Null()});
      // The permanent consecutive keeps its number in its own row, 125 for company 1 and 250 for
      // company 2. The yearly and monthly ones have NULL there, because their numbers are kept per
      // period in the rows collected in `periods`.
      consecutives.push_back(
          {Small(company), Small(1), Text("Liquidaciones de contrato"), 125 * company, "P"});
      consecutives.push_back(
          {Small(company), Small(2), Text("Certificados laborales"), Variant::Null(), "A"});
      consecutives.push_back(
          {Small(company), Small(3), Text("Comprobantes de nómina"), Variant::Null(), "M"});
      for (int year : {year_ - 1, year_}) {
        // A yearly period is stored with month 0, so yearly and monthly consecutives fit the same
        // table.
        periods.push_back(
            {Small(company), Small(2), Small(year), Small(0), year == year_ ? 12 : 87, 9999});
        for (int month = 1; month <= 12; ++month) {
          // Months up to the current one look used and later ones fresh. With today in March,
          // March of this year holds 30 and April holds 1, while April of last year holds 40.
          periods.push_back({Small(company), Small(3), Small(year), Small(month),
                             year < year_ || month <= month_ ? 10 * month : 1, 500});
        }
      }
    }
    Insert("GN_DOCUM", {"COD_EMPR", "COD_DOCU", "NOM_DOCU", "CON_LINE", "COD_CONS"}, documents);
    Insert("GN_CONSE", {"COD_EMPR", "COD_CONS", "NOM_CONS", "NUM_CONS", "PER_CONS"}, consecutives);
    Insert("GN_PERCO", {"COD_EMPR", "COD_CONS", "ANO_PERI", "MES_PERI", "NUM_CONS", "MAX_CONS"},
           periods);
  }

  // --- accounting ---

  // Accounting type 1 books every payroll line; type 2 (tax) the salaries and contributions;
  // type 3 (group) one total per employee and month. Expense accounts begin with 5
  // (administration 5105, sales 5205) and 7 (production cost 7205); the liabilities (2…) are
  // the counterparts, which the costs report leaves out.
  struct Account {
    int type;
    QString code;
    const char* name;
  };
  // Built on the first call and then shared by both companies. It holds the accounts that Month
  // and the latest changes in Employees book to, under the same accounting type; a new kind of
  // movement needs its account added here as well.
  static const std::vector<Account>& Chart() {
    static const std::vector<Account> chart = [] {
      struct Line {
        const char* suffix;
        const char* name;
        // Must agree with the type 2 lines of Month, which book exactly the items 06, 69 and 70.
        bool tax;  // also in the tax books
      };
      static const Line lines[] = {
          {"06", "Sueldos", true},
          {"15", "Horas extras y recargos", false},
          {"27", "Auxilio de transporte", false},
          {"30", "Cesantías", false},
          {"36", "Prima de servicios", false},
          {"39", "Vacaciones", false},
          {"48", "Bonificaciones", false},
          {"69", "Aportes a EPS", true},
          {"70", "Aportes a fondos de pensiones", true},
          {"72", "Aportes a cajas de compensación", false},
      };
      std::vector<Account> accounts;
      for (const char* group : {"5105", "5205", "7205"}) {
        for (const Line& l : lines) {
          const QString code = QLatin1String(group) + QLatin1String(l.suffix);
          accounts.push_back({1, code, l.name});
          // The same code is listed again under type 2, so an account is identified by type and
          // code together, never by code alone.
          if (l.tax) accounts.push_back({2, code, l.name});
        }
      }
      for (int type : {1, 2}) {
        accounts.push_back({type, QStringLiteral("250505"), "Salarios por pagar"});
        accounts.push_back(
            {type, QStringLiteral("237006"), "Aportes a seguridad social por pagar"});
      }
      accounts.push_back({1, QStringLiteral("261005"), "Provisiones de prestaciones sociales"});
      accounts.push_back({3, QStringLiteral("510500"), "Gastos de personal de administración"});
      accounts.push_back({3, QStringLiteral("520500"), "Gastos de personal de ventas"});
      accounts.push_back({3, QStringLiteral("720500"), "Costo de mano de obra"});
      accounts.push_back({3, QStringLiteral("250000"), "Obligaciones laborales"});
      return accounts;
    }();
    return chart;
  }

  void AccountingTypes(int company) {
    Insert("NM_NCCON", {"COD_EMPR", "COD_CONT", "NOM_CONT"},
           {{Small(company), Small(1), Text("Contabilidad NIIF")},
            {Small(company), Small(2), Text("Contabilidad fiscal")},
            {Small(company), Small(3), Text("Contabilidad corporativa")}});
    std::vector<VariantList> accounts;
    for (const Account& a : Chart()) {
      // The nature follows from the first digit: the liabilities beginning with 2 are credit
      // accounts, the rest debit accounts.
      accounts.push_back({Small(company), Small(a.type), a.code, Text(a.name),
                          a.code.startsWith(u'2') ? "C" : "D"});
    }
    Insert("NM_NCMCO", {"COD_EMPR", "COD_CONT", "COD_CUEN", "NOM_CUEN", "NAT_CUEN"}, accounts);
    // These four codes are the `indicator` that Line receives: Month uses 1 for pay, 2 for
    // provisions and 3 for contributions, and Employees uses 4 for the latest changes.
    Insert("NM_NCIPR", {"COD_EMPR", "COD_IPRO", "NOM_IPRO"},
           {{Small(company), Small(1), Text("Devengos")},
            {Small(company), Small(2), Text("Provisiones de prestaciones")},
            {Small(company), Small(3), Text("Aportes patronales")},
            {Small(company), Small(4), Text("Novedades del periodo")}});
  }

  // --- employees, contracts and their movements ---

  void Employees(int company, int count) {
    // With no employee at all, Notes would have nobody to link its note to.
    if (count < 1) throw Exception(QStringLiteral("The demo data needs at least one employee"));
    // Each company has its own sequence, so changing the number of employees of company 1 leaves
    // the random draws of company 2 alone.
    Random random(0x0A7A11E0ull + uint64_t(company));
    // People and contracts are collected and inserted at the end, while movements, by far the most
    // numerous, go to their bulk insert as they are made. That insert does not pass through
    // Insert, so it names the audit columns itself and Line fills them.
    std::vector<VariantList> people, contracts;
    auto movements =
        db_.BulkInsertInto(QStringLiteral("NM_DNCMO"),
                           {"COD_EMPR", "RMT_MOVI", "COD_CONT", "COD_EMPL", "NRO_CONT", "COD_IPRO",
                            "COD_CUEN", "NAT_TRAN", "VAL_TRAN", "CCO_RELA", "CAM_ADI2", "CAM_ADI3",
                            "COD_CONC", "FEC_PROC", "ACT_USUA", "ACT_HORA", "ACT_ESTA"});
    // Starts again for each company, so a movement number is unique only together with its
    // company. Line increments before use, which makes the first one 1.
    int movement = 0;

    for (int i = 0; i < count; ++i) {
      // Steps of 37 with a random part of at most 30 keep the numbers irregular yet unique and
      // ascending within a company. For company 1, employee 0 gets 10200000 to 10200030 and
      // employee 1 gets 10200037 to 10200067.
      const double id = (company == 1 ? 10200000.0 : 52300000.0) + 37.0 * i + random.Range(0, 30);
      const bool woman = random.Chance(45);
      const QString firstName = QString::fromUtf8(woman ? random.Pick(kWomen) : random.Pick(kMen));
      const QString lastName = QString::fromUtf8(random.Pick(kSurnames)) + u' ' +
                               QString::fromUtf8(random.Pick(kSurnames));
      // Days stop at 28 so that the date exists in every month.
      const double birth =
          EncodeDate(1960 + random.Range(0, 40), random.Range(1, 12), random.Range(1, 28));
      people.push_back({Small(company), id, QStringLiteral("E%1").arg(i + 1, 5, 10, QChar(u'0')),
                        firstName, lastName, "CC", woman ? "F" : "M", "COLOMBIANA", Day(birth),
                        Text(random.Pick(kCivilStates)),
                        QStringLiteral("Calle %1 # %2-%3")
                            .arg(random.Range(1, 170))
                            .arg(random.Range(1, 99))
                            .arg(random.Range(1, 99)),
                        QStringLiteral("60%1").arg(random.Range(1000000, 9999999))});
      if (i == 0) firstEmployee_[company] = id;

      // The status comes from the employee's position and not from a random draw, so twenty
      // employees in a row always show the full mix; a smaller company may lack the statuses at
      // the end of the string.
      const char status = kStatus[i % 20];
      const CostCentre& centre = random.Pick(kCentres);
      // The centre's own project wins; centre 4001 draws one, and the others stay without. The
      // draw happens only for 4001, so changing an employee's centre also changes the random
      // values that follow.
      const char* project = centre.project        ? centre.project
                            : centre.code == 4001 ? random.Pick(kProjects)
                                                  : nullptr;
      const int salary = random.Pick(kSalaries);
      const QString contract = QStringLiteral("%1-%2").arg(company).arg(i + 1, 6, 10, QChar(u'0'));
      const double hired = EncodeDate(year_ - random.Range(1, 15), random.Range(1, 12), 1);
      // An inactive contract ended during the previous year; its movements stop there.
      const int lastMonth = status == 'I' ? random.Range(1, 11) : 24;
      // The last day of the final month is found as the day before the first of the next one:
      // lastMonth 2 gives 1 March less one day, which is right in leap years too. Because
      // lastMonth is at most 11, the month passed is at most 12. Zero stands for no end date.
      const double retired = status == 'I' ? EncodeDate(year_ - 1, lastMonth + 1, 1) - 1 : 0;
      contracts.push_back(
          ContractRow(company, id, contract, status, centre, salary, hired, retired, random));
      // Some employees come back: an older, ended contract besides the current one.
      if (i % 25 == 3) {
        // Older contracts are numbered after all the current ones, so they cannot collide: with 40
        // employees the current ones are 1 to 40, and the older contract of employee index 3 is
        // 44.
        const QString old =
            QStringLiteral("%1-%2").arg(company).arg(count + i + 1, 6, 10, QChar(u'0'));
        // The older contract lasts 900 days and ends the day before the current one begins, at 80%
        // of the salary. It gets no movements.
        contracts.push_back(ContractRow(company, id, old, 'I', centre, salary * 0.8, hired - 900,
                                        hired - 1, random));
      }

      const Payroll payroll{company,
                            id,
                            contract,
                            QString::number(centre.code),
                            project ? Variant(QString::fromLatin1(project)) : Variant::Null(),
                            QLatin1String(centre.group),
                            double(salary)};
      // Months count from January of last year: m = 0 is that January and m = 13 is February of
      // this year. A contract that has not ended gets all 24, so movements run to December of this
      // year, beyond today.
      for (int m = 0; m < lastMonth; ++m) {
        const int year = year_ - 1 + m / 12;
        const int month = m % 12 + 1;
        Month(payroll, year, month, random, *movements, &movement);
      }
      // The latest changes sit just before today, on both sides of the five days company 1
      // leaves out of its reports.
      if (i % 10 == 0 && status != 'I') {
        // Days 1 and 3 fall inside the five days and day 6 outside. The amounts differ (100000,
        // 110000 and 125000), which makes it easy to see which of them a report included.
        for (const auto& [daysBack, payConcept] : {std::pair{1, 51}, {3, 52}, {6, 53}}) {
          const double value = 95000.0 + 5000 * daysBack;
          Line(payroll, 1, 4, "48", 'D', payConcept, value, today_ - daysBack, "NOVEDAD",
               *movements, &movement);
          Line(payroll, 1, 4, "250505", 'C', payConcept, value, today_ - daysBack, "NOVEDAD",
               *movements, &movement);
        }
      }
    }
    // Finish has to come after the last Line call, which is why it stands outside the loop over
    // employees.
    movements->Finish();
    Insert("BI_EMPLE",
           {"COD_EMPR", "COD_EMPL", "COD_INTE", "NOM_EMPL", "APE_EMPL", "TIP_DOCU", "SEX_EMPL",
            "NAC_IONA", "FEC_NACI", "EST_CIVI", "DIR_EMPL", "TEL_EMPL"},
           people);
    Insert("NM_CONTR", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "IND_ACTI", "COD_CARG", "COD_CCOS",
                        "COD_CENP", "COD_AREA", "COD_GPRO", "COD_TNOM", "TIP_CONT", "TIP_SALA",
                        "FOR_PAGO", "COD_ARBO", "IDE_ARBO", "COD_NIV1", "COD_NIV2", "COD_NIV3",
                        "RMT_NIVE", "FEC_INGR", "FEC_RETI", "SAL_BASI"},
           contracts);
  }

  // Builds one row in the column order of the NM_CONTR insert in Employees. The braces evaluate
  // from left to right, so the random draws happen in that order too; moving an entry changes the
  // generated data as well as the column it lands in.
  VariantList ContractRow(int company, double id, const QString& number, char status,
                          const CostCentre& centre, double salary, double hired, double retired,
                          Random& random) {
    // The level columns derive from the cost centre: for 2001, level one is 2001 / 1000 = 2, level
    // two is 2001 and RMT_NIVE lies between 20011 and 20019. For centre 4001 the last reaches
    // 40019, too large for Small. An end date of zero is written as NULL.
    return {Small(company),
            id,
            number,
            QString(QLatin1Char(status)),
            Text(random.Pick(kPositions)),
            centre.code,
            Small(random.Range(1, 3)),
            Small(random.Range(1, 5)),
            Small(random.Range(1, 4)),
            Small(random.Chance(70) ? 1 : 2),
            Text(random.Pick(kContractKinds)),
            salary >= 12000000 ? "I" : "B",
            Text(random.Pick(kPayments)),
            Small(1),
            QStringLiteral("ARB-%1").arg(centre.code),
            centre.code / 1000,
            centre.code,
            random.Range(1, 20),
            centre.code * 10 + random.Range(1, 9),
            Day(hired),
            retired > 0 ? Day(retired) : Variant::Null(),
            Money(salary)};
  }

  // What every movement of one employee's contract shares.
  struct Payroll {
    int company;
    double employee;
    QString contract;
    // Kept as text for the movements, while the contract row stores the same code as a number.
    QString centre;
    Variant project;
    QString group;  // expense group of the accounts
    // The full monthly amount; Month halves it for each fortnight and takes the percentages from
    // the whole.
    double salary;
  };

  // Adds a single row and is the only place where movements are written. Nothing here checks that
  // the books balance: the caller must follow each debit with credits for the same amount.
  void Line(const Payroll& p, int type, int indicator, const char* account, char nature,
            int payConcept, double value, double date, const char* stage, db::BulkInsert& out,
            int* counter) {
    // Two digits name a line of the employee's expense group; six, the whole account.
    const QString code =
        qstrlen(account) == 6 ? QString::fromLatin1(account) : p.group + QLatin1String(account);
    // The values must stay in the column order given when Employees opened the bulk insert.
    // Amounts are positive and the nature letter carries the direction, so a reversal swaps the
    // letter and not the sign.
    out.AddRow({Small(p.company), ++*counter, Small(type), p.employee, p.contract, Small(indicator),
                code, QString(QLatin1Char(nature)), Money(value), p.centre, p.project,
                QString::fromLatin1(stage), Small(payConcept), Day(date), audit_[0], audit_[1],
                audit_[2]});
  }

  // One month of payroll: two fortnights of salary, overtime now and then (sometimes booked
  // wrong and reversed), the month's provisions and contributions, each with its liability.
  void Month(const Payroll& p, int year, int month, Random& random, db::BulkInsert& out,
             int* counter) {
    const double fortnight = EncodeDate(year, month, 15);
    const double monthEnd = EncodeDate(year, month, rtl::DaysInMonth(year, month));
    const double half = p.salary / 2;
    // The amount is per fortnight, so an employee at or below the limit gets it twice a month.
    const double transport = p.salary <= 2600000 ? 81000 : 0;
    // Binds what stays the same for the month, leaving only what differs from one booking to the
    // next. It holds references, which is fine because it is used only within this call.
    auto line = [&](int type, int indicator, const char* account, char nature, int payConcept,
                    double value, double date, const char* stage) {
      Line(p, type, indicator, account, nature, payConcept, value, date, stage, out, counter);
    };

    // First fortnight.
    line(1, 1, "06", 'D', 1, half, fortnight, "QUINCENA 1");
    // Without the allowance no row is written, rather than one with a zero amount.
    if (transport > 0) line(1, 1, "27", 'D', 3, transport, fortnight, "QUINCENA 1");
    // One liability covers both debits above. At a salary of 1800000 that is 900000 + 81000 =
    // 981000, whereas the tax books below credit only the 900000 because they carry no allowance.
    line(1, 1, "250505", 'C', 1, half + transport, fortnight, "QUINCENA 1");
    line(2, 1, "06", 'D', 1, half, fortnight, "QUINCENA 1");
    line(2, 1, "250505", 'C', 1, half, fortnight, "QUINCENA 1");

    // Second fortnight with overtime.
    double paid = half + transport;
    line(1, 1, "06", 'D', 1, half, monthEnd, "QUINCENA 2");
    if (transport > 0) line(1, 1, "27", 'D', 3, transport, monthEnd, "QUINCENA 2");
    if (random.Chance(30)) {
      // The hourly rate is the salary over 240 hours, plus a quarter, for 2 to 24 hours. A salary
      // of 2400000 gives 10000 an hour, 12500 with the surcharge and 125000 for ten hours.
      const double overtime = std::round(p.salary / 240 * 1.25 * random.Range(2, 24));
      if (random.Chance(15)) {
        // Booked twice the hours, reversed, booked again.
        line(1, 1, "15", 'D', 2, overtime * 2, monthEnd - 3, "QUINCENA 2");
        // The four rows of this correction cancel out on the expense and on the liability account
        // alike. That is why `paid` grows by the overtime only once, below, whether or not there
        // was a reversal.
        line(1, 1, "15", 'C', 2, overtime * 2, monthEnd - 1, "REVERSION");
        line(1, 1, "250505", 'D', 2, overtime * 2, monthEnd - 1, "REVERSION");
        line(1, 1, "250505", 'C', 2, overtime * 2, monthEnd - 3, "QUINCENA 2");
      }
      line(1, 1, "15", 'D', 2, overtime, monthEnd, "QUINCENA 2");
      paid += overtime;
    }
    // Credits salary, allowance and overtime in one amount, so it has to come after the overtime
    // was added to `paid`.
    line(1, 1, "250505", 'C', 1, paid, monthEnd, "QUINCENA 2");

    // Provisions and contributions of the month.
    const double severance = std::round(p.salary * 0.0833);
    // Each item is rounded to whole pesos before any sum is made, so the credits below equal their
    // debits exactly. For 1450000, severance and bonus are 120785 each and holidays 60465, and the
    // credit to 261005 is 302035.
    const double bonus = std::round(p.salary * 0.0833);
    const double holidays = std::round(p.salary * 0.0417);
    const double health = std::round(p.salary * 0.085);
    const double pension = std::round(p.salary * 0.12);
    const double family = std::round(p.salary * 0.04);
    line(1, 2, "30", 'D', 20, severance, monthEnd, "PROVISION");
    line(1, 2, "36", 'D', 21, bonus, monthEnd, "PROVISION");
    line(1, 2, "39", 'D', 10, holidays, monthEnd, "PROVISION");
    line(1, 2, "261005", 'C', 20, severance + bonus + holidays, monthEnd, "PROVISION");
    line(1, 3, "69", 'D', 30, health, monthEnd, "APORTES");
    line(1, 3, "70", 'D', 31, pension, monthEnd, "APORTES");
    line(1, 3, "72", 'D', 40, family, monthEnd, "APORTES");
    // For a salary of 1450000 this is 123250 + 174000 + 58000 = 355250.
    line(1, 3, "237006", 'C', 30, health + pension + family, monthEnd, "APORTES");

    // The tax books: salary and contributions.
    line(2, 1, "06", 'D', 1, half, monthEnd, "QUINCENA 2");
    line(2, 1, "250505", 'C', 1, half, monthEnd, "QUINCENA 2");
    line(2, 3, "69", 'D', 30, health, monthEnd, "APORTES");
    line(2, 3, "70", 'D', 31, pension, monthEnd, "APORTES");
    // The family contribution is not booked in the tax books, so the credit leaves it out: 297250
    // in the same example.
    line(2, 3, "237006", 'C', 30, health + pension, monthEnd, "APORTES");

    // The group's books: the month's total cost.
    const double total = paid + half + severance + bonus + holidays + health + pension + family;
    // Six digits, so Line takes the account as it stands instead of prefixing the expense group.
    // Any group other than 5105 and 5205 ends up in 720500; a new group would need its own case
    // here and its own type 3 account in Chart.
    const char* groupAccount = p.group == QLatin1String("5105")   ? "510500"
                               : p.group == QLatin1String("5205") ? "520500"
                                                                  : "720500";
    line(3, 1, groupAccount, 'D', 1, total, monthEnd, "CIERRE");
    line(3, 1, "250000", 'C', 1, total, monthEnd, "CIERRE");
  }

  // --- notes ---

  void Notes() {
    // The notes are inserted with audit off, since they carry their own user and date. The alert
    // lies seven days after today and the notes two and twenty days before, so they look recent
    // whenever the data is made.
    const Variant none = Variant::Null();
    // A generic note of the report window with an alert, and a private one on a field value.
    Insert("GN_NOTAS",
           {"FOR_NOTA", "RMT_NOTA", "CAM_NOTA", "CON_CAMP", "ALE_NOTA", "TIP_ALER", "FEC_ALER",
            "CUM_ALER", "TEM_NOTA", "PRI_ALER", "COR_ALER", "USU_NOTA", "USU_ALTE", "FEC_NOTA",
            "DES_NOT1", "DES_NOT2", "DES_NOT3", "DES_NOT4", "DES_NOT5", "MOS_NOTA", "LIT_NOTA"},
           {{"FrmPelcora",
             1,
             none,
             Text("Reporte de Costos y Gastos"),
             "S",
             "G",
             Day(today_ + 7),
             "N",
             Text("Cierre contable del mes"),
             "0",
             "N",
             "ADMIN",
             "NOMINA",
             Day(today_ - 2),
             Text("Generar el reporte consolidado por centro de costo"),
             Text("antes del cierre contable."),
             none,
             none,
             none,
             "S",
             Text("Enviar el reporte en PDF a la gerencia financiera.")},
            {"FrmPelcora",
             2,
             "COD_CONT",
             "1",
             "N",
             "U",
             none,
             "N",
             Text("Tipo de contabilización NIIF"),
             none,
             "N",
             "NOMINA",
             "NOMINA",
             Day(today_ - 20),
             Text("Revisar las cuentas 7205 de producción."),
             none,
             none,
             none,
             none,
             "N",
             none}},
           false);
    // Only the path is stored; no file is created or looked for.
    Insert("GN_NFILE", {"FOR_NOTA", "RMT_NOTA", "RUT_FILE", "DES_FILE"},
           {{"FrmPelcora", 1, QDir::toNativeSeparators(QStringLiteral("/srv/orvane/cierre.pdf")),
             Text("Calendario de cierre contable")}});
    // Note 2 is tied to the first employee of company 1, whose number is known only once Employees
    // has run.
    Insert("GN_CONOT", {"FOR_NOTA", "RMT_NOTA", "COD_EMPR", "COD_EMPL"},
           {{"FrmPelcora", 2, Small(1), firstEmployee_[1]}});
  }

  db::Connection& db_;
  // A reference, not a copy: the options must outlive the writer, as they do in InsertDemoData,
  // where the writer lives for one statement.
  const DemoOptions& options_;
  double today_;
  // The current year and month of today_. The data spans year_ - 1 and year_.
  int year_ = 0, month_ = 0;
  // User, moment and status, in the order of ACT_USUA, ACT_HORA and ACT_ESTA. Insert appends the
  // whole list and Line reads it by index, so a change of order or length affects both.
  VariantList audit_;
  // Indexed by company number, so slot 0 is unused and a third company would need a larger array.
  double firstEmployee_[3] = {};
};

}  // namespace

// Adds rows without deleting or checking for earlier ones, so it expects a database whose tables
// exist and do not hold the demo data yet.
void InsertDemoData(db::Connection& db, const DemoOptions& options) {
  // One transaction covers all the tables, so an exception on the way leaves before Commit and no
  // half-filled company is committed.
  db::Transaction transaction(db);
  DemoWriter(db, options).Write();
  // The commit comes before the statistics, so an error while they are gathered still reaches the
  // caller but leaves the data in place.
  transaction.Commit();
  // Fresh statistics: without them the planners join the movements row by row.
  db.ExecuteScript(QStringLiteral("ANALYZE"));
}

}  // namespace orvane::server::schema
