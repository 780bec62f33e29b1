/*
 * Wraps PCRE2's 16-bit library so that patterns run directly on QString's units. The constructor
 * compiles the pattern, and the destructor frees it. Matching and replacing both read that
 * compiled code but allocate their own match data per call, so no result carries over between
 * calls. PCRE2 failures surface as exceptions with the library's message.
 */
#include "qbe/QbeRegex.h"

// Must precede the include: pcre2.h reads it to choose the unsuffixed names and types.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "platform/rtl/exception.h"

namespace orvane {

namespace {

// Borrows the string's buffer, so the QString must outlive the call and stay unmodified.
PCRE2_SPTR16 Units(const QString& text) { return reinterpret_cast<PCRE2_SPTR16>(text.utf16()); }

// An unknown code, or a message too long for the buffer, gives a negative length; the bare number
// is returned then.
QString ErrorText(int code) {
  PCRE2_UCHAR16 buffer[256];
  const int length = pcre2_get_error_message_16(code, buffer, 256);
  return length > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length)
                    : QString::number(code);
}

struct MatchData {
  explicit MatchData(const pcre2_code_16* code)
      : data(pcre2_match_data_create_from_pattern_16(code, nullptr)) {
    if (data == nullptr) {
      throw OutOfResourcesError(QStringLiteral("Out of memory for a regular expression match"));
    }
  }
  ~MatchData() { pcre2_match_data_free_16(data); }
  pcre2_match_data_16* data;
};

}  // namespace

QbeRegex::QbeRegex(const QString& pattern, bool caseless) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  const uint32_t options = PCRE2_UTF | PCRE2_UCP | (caseless ? PCRE2_CASELESS : 0u);
  code_ = pcre2_compile_16(Units(pattern), pattern.size(), options, &error, &offset, nullptr);
  // Throwing here skips the destructor, but there is no compiled code to free.
  if (code_ == nullptr) {
    throw Exception(QStringLiteral("Invalid regular expression %1 at %2: %3")
                        .arg(pattern)
                        .arg(offset)
                        .arg(ErrorText(error)));
  }
}

QbeRegex::~QbeRegex() { pcre2_code_free_16(code_); }

bool QbeRegex::Matches(const QString& text) const {
  MatchData match(code_);
  // Texts typed by users may hold lone surrogates; do not let them fail the match.
  const int rc =
      pcre2_match_16(code_, Units(text), text.size(), 0, PCRE2_NO_UTF_CHECK, match.data, nullptr);
  // Zero also means a match, one whose offsets did not all fit.
  if (rc >= 0) {
    return true;
  }
  if (rc == PCRE2_ERROR_NOMATCH) {
    return false;
  }
  throw Exception(QStringLiteral("Regular expression failed: %1").arg(ErrorText(rc)));
}

QString QbeRegex::ReplaceAll(const QString& text, const QString& replacement) const {
  MatchData match(code_);
  const uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL |
                           PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_NO_UTF_CHECK;
  QString result(text.size() + replacement.size() + 16, Qt::Uninitialized);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Counts the terminator's slot, which PCRE2 also writes: 5 units of text and 2 of replacement
    // give 23, offered as 24.
    PCRE2_SIZE length = result.size() + 1;
    const int rc = pcre2_substitute_16(code_, Units(text), text.size(), 0, options, match.data,
                                       nullptr, Units(replacement), replacement.size(),
                                       reinterpret_cast<PCRE2_UCHAR16*>(result.data()), &length);
    if (rc >= 0) {
      // On success the length excludes the terminator.
      result.truncate(static_cast<qsizetype>(length));
      return result;
    }
    if (rc != PCRE2_ERROR_NOMEMORY) {
      throw Exception(QStringLiteral("Regular expression failed: %1").arg(ErrorText(rc)));
    }
    // The first buffer was short; PCRE2 told us the length it needs.
    result.resize(static_cast<qsizetype>(length));
  }
  throw OutOfResourcesError(QStringLiteral("Regular expression result does not fit"));
}

}  // namespace orvane
