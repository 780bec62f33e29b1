#pragma once

#include <QString>

struct pcre2_real_code_16;

namespace orvane {

// A PCRE2 pattern compiled once for UTF-16 text (QString's own units, no conversion).
class QbeRegex {
 public:
  // Throws orvane::Exception when the pattern does not compile.
  explicit QbeRegex(const QString& pattern, bool caseless);
  ~QbeRegex();
  QbeRegex(const QbeRegex&) = delete;
  QbeRegex& operator=(const QbeRegex&) = delete;

  // True when the pattern matches somewhere in the text.
  bool Matches(const QString& text) const;
  // The text with every match replaced by the replacement, taken literally.
  QString ReplaceAll(const QString& text, const QString& replacement) const;

 private:
  pcre2_real_code_16* code_;
};

}  // namespace orvane
