// The report's figures: the selection's movements added up by month.

#include <QHash>
#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "costs_report_parts.h"
#include "platform/db/database.h"
#include "platform/rtl/date_time.h"

namespace orvane::server::costs {

namespace {

// The texts of one column as the report keeps them (Text()), each distinct value of the engine
// converted once: a selection repeats a few accounts, centres and contracts over many movements.
// Values that trim to the same text share its number.
class Texts {
 public:
  int Of(const ValueView& v) {
    auto* raw = v.kind == ValueView::Kind::Utf8     ? &utf8_
                : v.kind == ValueView::Kind::Latin1 ? &latin1_
                                                    : nullptr;
    if (!raw) return Canonical(Text(v.ToVariant()));
    const std::string_view bytes(v.text, size_t(v.length));
    const auto it = raw->find(bytes);
    if (it != raw->end()) return it->second;
    const QString text = v.kind == ValueView::Kind::Utf8
                             ? QString::fromUtf8(v.text, v.length).trimmed()
                             : QString::fromLatin1(v.text, v.length).trimmed();
    const int index = Canonical(text);
    raw->emplace(std::string(bytes), index);
    return index;
  }
  const QString& Get(int index) const { return texts_[size_t(index)]; }
  int Count() const { return int(texts_.size()); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using Raw = std::unordered_map<std::string, int, Hash, std::equal_to<>>;

  int Canonical(const QString& text) {
    const auto it = canonical_.constFind(text);
    if (it != canonical_.constEnd()) return it.value();
    texts_.push_back(text);
    canonical_.insert(text, int(texts_.size()) - 1);
    return int(texts_.size()) - 1;
  }

  Raw utf8_, latin1_;
  QHash<QString, int> canonical_;
  std::vector<QString> texts_;
};

// Per text number, what was made of it the first time (nullptr until then).
template <typename T>
T*& Slot(std::vector<T*>& made, int index) {
  if (size_t(index) >= made.size()) made.resize(size_t(index) + 1, nullptr);
  return made[size_t(index)];
}

// A line of an employee: its account, concept (or none) and cost centre.
struct LineKey {
  const Employee* employee;
  int account;
  int64_t conceptCode;  // kNoConcept for none
  int centre;
  bool operator==(const LineKey&) const = default;
};
constexpr int64_t kNoConcept = INT64_MIN;

struct LineKeyHash {
  size_t operator()(const LineKey& k) const {
    size_t h = std::hash<const void*>()(k.employee);
    for (const size_t part : {size_t(k.account), size_t(k.conceptCode), size_t(k.centre)}) {
      h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
  }
};

// The movement numbers seen so far: open addressing, without a node per movement.
class SeenIds {
 public:
  // False when the id was seen before.
  bool Insert(int64_t id) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = Spread(id) & mask;; i = (i + 1) & mask) {
      if (!used_[i]) {
        used_[i] = true;
        slots_[i] = id;
        ++count_;
        return true;
      }
      if (slots_[i] == id) return false;
    }
  }

 private:
  static size_t Spread(int64_t id) { return size_t(uint64_t(id) * 0x9e3779b97f4a7c15ULL >> 17); }
  void Grow() {
    std::vector<int64_t> old = std::move(slots_);
    std::vector<bool> oldUsed = std::move(used_);
    slots_.assign(std::max<size_t>(1024, old.size() * 2), 0);
    used_.assign(slots_.size(), false);
    count_ = 0;
    for (size_t i = 0; i < old.size(); ++i) {
      if (oldUsed[i]) Insert(old[i]);
    }
  }
  std::vector<int64_t> slots_;
  std::vector<bool> used_;
  size_t count_ = 0;
};

std::optional<int> Concept(const ValueView& v) {
  if (v.kind == ValueView::Kind::Null) return std::nullopt;
  const Variant value = v.ToVariant();
  return value.IsBlank() ? std::nullopt : std::optional(value.ToInt());
}

// A part of the selection, read on a connection of its own: the movements of the employees
// from `from` up to (and without) `to`. The first part has no lower bound and the last no upper
// one, so that every movement counts in one part only.
struct Part {
  double from = -std::numeric_limits<double>::max();
  double to = std::numeric_limits<double>::max();
};

// The selection's statement, ready to read parts of it.
std::unique_ptr<db::Query> PrepareMovements(db::Connection& db, const QString& statement) {
  try {
    std::unique_ptr<db::Query> q = db.Prepare(statement);
    q->SetReadOnly(true);
    return q;
  } catch (const db::SqlError& e) {
    Fail(QStringLiteral("La selección del reporte no se pudo ejecutar: %1").arg(e.Message()));
  }
}

// The movements of one part, added up as the report counts them.
Totals ReadPart(db::Query& q, int company, const CostsReportRequest& request,
                const std::optional<Part>& part) {
  Totals totals;
  totals.firstMonth = request.from.month();
  totals.months = request.to.month() - request.from.month() + 1;
  try {
    db::Params params = {
        {QStringLiteral("PCOD_EMPR"), Variant::FromInt16(int16_t(company))},
        {QStringLiteral("PCOD_CONT"), Variant::FromInt16(int16_t(request.accountingType))},
        {QStringLiteral("PFEC_INIC"), Variant::FromDate(rtl::FromQDate(request.from))},
        {QStringLiteral("PFEC_FINA"), Variant::FromDate(rtl::FromQDate(request.to))},
    };
    if (part) {
      params.push_back({QStringLiteral("ORV_EMPL_DESDE"), part->from});
      params.push_back({QStringLiteral("ORV_EMPL_HASTA"), part->to});
    }
    q.SetParams(params);
    q.Execute();
  } catch (const db::SqlError& e) {
    Fail(QStringLiteral("La selección del reporte no se pudo ejecutar: %1").arg(e.Message()));
  }

  std::vector<ValueView> row(size_t(q.ColumnCount()));
  std::vector<Variant> spares(row.size());
  Texts contracts, accounts, natures, centres, projects;
  std::vector<std::pair<QString, Line>*> accountTotals;
  std::vector<Line*> centreTotals, projectTotals;
  std::vector<signed char> credit;  // per nature: -1 not known yet
  std::unordered_map<LineKey, std::pair<QString, Line>*, LineKeyHash> lines;
  SeenIds seen;  // joins added to the selection may repeat a movement
  Employee* employee = nullptr;
  int employeeContract = -1;
  while (q.Next()) {
    q.ReadRow(row.data(), spares.data());
    const auto value = [&row](MovementColumn c) { return row[size_t(c)].ToVariant(); };
    if (!seen.Insert(value(kId).ToInt64())) continue;
    const int month = value(kMonth).ToInt() - totals.firstMonth;
    if (month < 0 || month >= totals.months) {
      continue;
    }
    const double amountValue = value(kValue).ToDouble();
    const int nature = natures.Of(row[kNature]);
    signed char& isCredit = *[&]() -> signed char* {
      if (size_t(nature) >= credit.size()) credit.resize(size_t(nature) + 1, -1);
      return &credit[size_t(nature)];
    }();
    if (isCredit < 0) isCredit = natures.Get(nature).toUpper() == u"C";
    const double amount = isCredit ? -amountValue : amountValue;
    ++totals.movements;

    const Variant idValue = value(kEmployee);
    const double id = idValue.ToDouble();
    const int contract = contracts.Of(row[kContract]);
    if (!employee || employee->number != id || employeeContract != contract) {
      employee = &totals.employees[{id, contracts.Get(contract)}];
      employeeContract = contract;
      if (employee->id.isEmpty()) {
        employee->number = id;
        employee->id = Number(idValue);
        employee->internalCode = Text(value(kInternal));
        employee->name = (Text(value(kSurnames)) + u' ' + Text(value(kNames))).trimmed();
        employee->contract = contracts.Get(contract);
      }
    }
    employee->total.Add(month, amount);

    const int account = accounts.Of(row[kAccount]);
    auto*& byAccount = Slot(accountTotals, account);
    if (!byAccount) byAccount = &totals.accounts[accounts.Get(account)];
    if (byAccount->first.isEmpty()) byAccount->first = Text(value(kAccountName));
    byAccount->second.Add(month, amount);

    const int centre = centres.Of(row[kCentre]);
    const std::optional<int> conceptCode = Concept(row[kConcept]);
    auto*& line = lines[{employee, account, conceptCode ? *conceptCode : kNoConcept, centre}];
    if (!line) {
      line = &employee->lines[{accounts.Get(account), conceptCode, centres.Get(centre)}];
    }
    if (line->first.isEmpty()) line->first = byAccount->first;
    line->second.Add(month, amount);

    Line*& byCentre = Slot(centreTotals, centre);
    if (!byCentre) byCentre = &totals.costCentres[centres.Get(centre)];
    byCentre->Add(month, amount);
    const int project = projects.Of(row[kProject]);
    Line*& byProject = Slot(projectTotals, project);
    if (!byProject) byProject = &totals.projects[projects.Get(project)];
    byProject->Add(month, amount);
    totals.grand.Add(month, amount);
  }
  return totals;
}

// Adds the totals of a later part: names and descriptions stay those read first.
void Merge(Totals& into, Totals&& part) {
  if (into.movements == 0) {
    into = std::move(part);
    return;
  }
  const auto name = [](QString& kept, const QString& other) {
    if (kept.isEmpty()) kept = other;
  };
  for (auto& [key, e] : part.employees) {
    Employee& employee = into.employees[key];
    if (employee.id.isEmpty()) {
      employee.number = e.number;
      employee.id = e.id;
      employee.internalCode = e.internalCode;
      employee.name = e.name;
      employee.contract = e.contract;
    }
    employee.total.Add(e.total);
    for (const auto& [lineKey, line] : e.lines) {
      auto& kept = employee.lines[lineKey];
      name(kept.first, line.first);
      kept.second.Add(line.second);
    }
  }
  for (const auto& [key, line] : part.costCentres) into.costCentres[key].Add(line);
  for (const auto& [key, line] : part.projects) into.projects[key].Add(line);
  for (const auto& [key, account] : part.accounts) {
    auto& kept = into.accounts[key];
    name(kept.first, account.first);
    kept.second.Add(account.second);
  }
  into.grand.Add(part.grand);
  into.movements += part.movements;
}

// Employee numbers that split the company's employees into `count` ranges of about as many
// each: the first number of every range but the first.
std::vector<double> EmployeeBounds(db::Connection& db, int company, int count) {
  std::vector<double> numbers;
  try {
    const std::unique_ptr<db::Query> q = db.Prepare(QStringLiteral(
        "SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = :PCOD_EMPR ORDER BY COD_EMPL"));
    q->SetReadOnly(true);
    q->SetParams({{QStringLiteral("PCOD_EMPR"), Variant::FromInt16(int16_t(company))}});
    q->Execute();
    while (q->Next()) numbers.push_back(q->Value(0).ToDouble());
  } catch (const db::SqlError&) {
    return {};  // read whole, then
  }
  std::vector<double> bounds;
  for (int i = 1; i < count && !numbers.empty(); ++i) {
    const double bound = numbers[numbers.size() * size_t(i) / size_t(count)];
    if (bound > numbers.front() && (bounds.empty() || bound > bounds.back())) {
      bounds.push_back(bound);
    }
  }
  return bounds;
}

}  // namespace

// Each movement counts once, in its month, as a cost (or a credit, negated) of its employee's
// line, its cost centre, its project element, its account and the grand total. The rows are read
// in place; their texts become QStrings once per distinct value. With spare connections, parts
// of the employees are read at once, each reader taking the next part left: a part holds only
// its employees' lines, so reading in parts costs no more memory than reading whole.
Totals Collect(db::Connection& db, int company, const CostsReportRequest& request,
               const SpareConnection& spare) {
  const QString statement = MovementStatement(request.selection);
  constexpr int kMaxReaders = 4, kPartsPerReader = 3;
  const QString bounded = spare ? EmployeeRangeStatement(statement) : QString();
  std::vector<std::shared_ptr<db::Connection>> others;
  std::vector<double> bounds;
  if (!bounded.isEmpty()) {
    while (int(others.size()) + 1 < kMaxReaders) {
      std::shared_ptr<db::Connection> connection = spare();
      if (!connection) break;
      others.push_back(std::move(connection));
    }
    if (!others.empty()) {
      bounds = EmployeeBounds(db, company, kPartsPerReader * int(others.size() + 1));
    }
  }
  std::vector<std::optional<Part>> parts;
  if (bounds.empty()) {
    others.clear();
    parts.emplace_back();  // the whole selection
  } else {
    for (size_t i = 0; i <= bounds.size(); ++i) {
      Part part;
      if (i > 0) part.from = bounds[i - 1];
      if (i < bounds.size()) part.to = bounds[i];
      parts.emplace_back(part);
    }
  }
  const int count = int(parts.size());
  // Parts are added up in their order as soon as they and those before them are read.
  std::vector<Totals> read(static_cast<size_t>(count));
  std::vector<char> done(static_cast<size_t>(count), 0);
  std::vector<std::exception_ptr> failed(static_cast<size_t>(count));
  Totals totals;
  int merged = 0;
  std::mutex merging;
  std::atomic<int> next = 0;
  const auto readParts = [&](db::Connection& connection) {
    std::unique_ptr<db::Query> q;
    for (int i = next++; i < count; i = next++) {
      try {
        if (!q) q = PrepareMovements(connection, parts[size_t(i)] ? bounded : statement);
        Totals part = ReadPart(*q, company, request, parts[size_t(i)]);
        std::lock_guard lock(merging);
        read[size_t(i)] = std::move(part);
        done[size_t(i)] = 1;
        for (; merged < count && done[size_t(merged)]; ++merged) {
          Merge(totals, std::move(read[size_t(merged)]));
          read[size_t(merged)] = Totals();
        }
      } catch (...) {
        failed[size_t(i)] = std::current_exception();  // raised below, after every part
        next = count;
      }
    }
  };
  std::vector<std::thread> threads;
  for (const auto& connection : others) {
    threads.emplace_back([&readParts, connection] { readParts(*connection); });
  }
  readParts(db);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failed) {
    if (failure) std::rethrow_exception(failure);
  }
  if (totals.movements == 0) {
    Fail(QStringLiteral("La selección no tiene movimientos para el reporte."));
  }
  return totals;
}

}  // namespace orvane::server::costs
