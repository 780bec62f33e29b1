#pragma once

#include <QString>
#include <QStringList>
#include <utility>

// Small helpers shared by the dataset's source files.
namespace orvane::data::detail {

// Runs a function when the scope ends, also when an error leaves it.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

// The names of a ";"-separated list, trimmed, empty ones left out.
inline QStringList SplitFieldNames(const QString& names) {
  QStringList result;
  for (const QString& part : names.split(QLatin1Char(';'))) {
    const QString name = part.trimmed();
    if (!name.isEmpty()) result << name;
  }
  return result;
}

}  // namespace orvane::data::detail
