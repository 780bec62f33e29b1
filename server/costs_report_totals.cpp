// The report's figures: the selection's movements added up by month.

#include <QHash>
#include <algorithm>
#include <string_view>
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

}  // namespace

// Each movement counts once, in its month, as a cost (or a credit, negated) of its employee's
// line, its cost centre, its project element, its account and the grand total. The rows are read
// in place; their texts become QStrings once per distinct value.
Totals Collect(db::Connection& db, int company, const CostsReportRequest& request) {
  Totals totals;
  totals.firstMonth = request.from.month();
  totals.months = request.to.month() - request.from.month() + 1;
  const QString statement = MovementStatement(request.selection);
  std::unique_ptr<db::Query> q;
  try {
    q = db.Prepare(statement);
    q->SetReadOnly(true);
    q->SetParams({
        {QStringLiteral("PCOD_EMPR"), Variant::FromInt16(int16_t(company))},
        {QStringLiteral("PCOD_CONT"), Variant::FromInt16(int16_t(request.accountingType))},
        {QStringLiteral("PFEC_INIC"), Variant::FromDate(rtl::FromQDate(request.from))},
        {QStringLiteral("PFEC_FINA"), Variant::FromDate(rtl::FromQDate(request.to))},
    });
    q->Execute();
  } catch (const db::SqlError& e) {
    Fail(QStringLiteral("La selección del reporte no se pudo ejecutar: %1").arg(e.Message()));
  }

  std::vector<ValueView> row(size_t(q->ColumnCount()));
  std::vector<Variant> spares(row.size());
  Texts contracts, accounts, natures, centres, projects;
  std::vector<std::pair<QString, Line>*> accountTotals;
  std::vector<Line*> centreTotals, projectTotals;
  std::vector<signed char> credit;  // per nature: -1 not known yet
  std::unordered_map<LineKey, std::pair<QString, Line>*, LineKeyHash> lines;
  SeenIds seen;  // joins added to the selection may repeat a movement
  Employee* employee = nullptr;
  int employeeContract = -1;
  while (q->Next()) {
    q->ReadRow(row.data(), spares.data());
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
  if (totals.movements == 0) {
    Fail(QStringLiteral("La selección no tiene movimientos para el reporte."));
  }
  return totals;
}

}  // namespace orvane::server::costs
