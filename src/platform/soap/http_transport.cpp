/*
 * Sends one SOAP request over libcurl and gathers the reply. PostSoap checks the address, makes
 * sure the library is initialised, sets up a fresh handle, and then performs the exchange in a
 * blocking call. The reply body arrives piece by piece through a callback, while status and
 * content type are read from the handle afterwards. Handle and header list are owned by smart
 * pointers, so they are also released when an exception is thrown.
 */
#include "platform/soap/http_transport.h"

#include <curl/curl.h>

#include <QUrl>
#include <memory>
#include <mutex>

#include "platform/rtl/exception.h"

namespace orvane::soap {

namespace {

void InitCurl() {
  // The global set-up must run once before handles are used, even when several threads send their
  // first request together.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
  // libcurl aborts the transfer if the callback returns anything but the number of bytes it was
  // given.
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

bool IsLoopbackHost(const QString& host) {
  QString h = host.toLower();
  // Addresses of the IPv6 kind may come in brackets, as in a URL: "[::1]" is compared as "::1".
  if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
  if (h == QLatin1String("localhost") || h == QLatin1String("::1") ||
      h == QLatin1String("0:0:0:0:0:0:0:1")) {
    return true;
  }
  const QStringList octets = h.split(QLatin1Char('.'));
  if (octets.size() != 4 || octets[0] != QLatin1String("127")) return false;
  for (const QString& o : octets) {
    bool ok = false;
    const int v = o.toInt(&ok);
    if (!ok || v < 0 || v > 255) return false;
  }
  return true;
}

HttpAnswer PostSoap(const ServiceSettings& settings, const QString& soapAction,
                    const HttpMessage& request) {
  const QUrl url(settings.url, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    throw Exception(
        QStringLiteral("'%1' is not an http or https address of a service").arg(settings.url));
  }
  InitCurl();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw OutOfResourcesError(QStringLiteral("Cannot open an HTTP session"));
  CURL* c = curl.get();

  const QByteArray address = settings.url.toUtf8();
  const QByteArray caFile = settings.caFile.toLocal8Bit();
  HttpAnswer answer;
  QByteArray contentType;
  char error[CURL_ERROR_SIZE] = {};

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto add = [&](const QByteArray& line) {
    // Appending returns the head of the list, so ownership is released for the call and taken back
    // with the result.
    headers.reset(curl_slist_append(headers.release(), line.constData()));
  };
  add("Content-Type: " + request.contentType);
  add("SOAPAction: \"" + soapAction.toUtf8() + "\"");
  if (MediaType(request.contentType) == "multipart/related") add("MIME-Version: 1.0");
  add("Expect:");  // no waiting for a 100 Continue that many servers never send

  curl_easy_setopt(c, CURLOPT_URL, address.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed; its 3xx status goes back to the caller.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // The address is the configuration's alone: no proxy from the environment.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // libcurl keeps only the pointer, so the body must stay unchanged until the transfer ends. The
  // explicit size lets it contain zero bytes.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeoutMs));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.message.body);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode rc = curl_easy_perform(c);
  // Covers failures of the exchange itself. A SOAP fault sent with status 500 still gives CURLE_OK
  // and is returned as an answer.
  if (rc != CURLE_OK) {
    const QString detail = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc)).trimmed();
    throw Exception(QStringLiteral("Cannot reach the service at %1: %2").arg(settings.url, detail));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  char* type = nullptr;
  // The string belongs to the handle, so it is used before curl goes out of scope; it stays null
  // when the reply names no type.
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
  if (type) answer.message.contentType = type;
  return answer;
}

}  // namespace orvane::soap
