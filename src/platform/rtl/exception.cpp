/*
 * Keeps each message twice, as QString and as UTF-8, so what() can hand out a pointer without
 * converting.
 */
#include "platform/rtl/exception.h"

namespace orvane {

Exception::Exception(QString message, ErrorKind kind)
    : message_(std::move(message)), kind_(kind), utf8_(message_.toUtf8()) {}

Exception::~Exception() = default;

// Both copies must change together; pointers obtained earlier from what() must not be used
// afterwards.
void Exception::SetMessage(const QString& message) {
  message_ = message;
  utf8_ = message_.toUtf8();
}

}  // namespace orvane
