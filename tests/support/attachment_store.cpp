/*
 * Runs a Python SOAP service as a child process and lets tests call it and look at what it
 * received. The constructor gives the script a temporary folder, and ServerProcess blocks until
 * the service reports its port; Url, Settings and Get build on that port. The script and this
 * class meet only in the folder: Requests and LastRequest read its files again on each call.
 * TestCertificate makes the files that switch the service to https.
 */
#include "attachment_store.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace orvane::test {

namespace {

// Debian's interpreter: python3-spyne is installed for it.
const QString kPython = QStringLiteral("/usr/bin/python3");

QString EndpointPath(const QString& interfaceName) {
  QString path = interfaceName;
  if (path.startsWith(QLatin1Char('I'))) path.remove(0, 1);
  return QLatin1Char('/') + path;
}

// libcurl may call this several times for one answer, hence the append. Any return value other
// than size * count would make it abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
  return size * count;
}

}  // namespace

AttachmentStore::AttachmentStore() : AttachmentStore(Options()) {}

AttachmentStore::AttachmentStore(const Options& options) : tls_(!options.tlsCert.isEmpty()) {
  if (!requests_.isValid()) throw std::runtime_error("cannot create a temporary folder");
  QStringList args{QStringLiteral(ORVANE_ATTACHMENT_STORE), QStringLiteral("--requests"),
                   requests_.path(), QStringLiteral("--namespace-host"), options.namespaceHost};
  if (tls_) {
    args << QStringLiteral("--tls-cert") << options.tlsCert << QStringLiteral("--tls-key")
         << options.tlsKey;
  }
  // Returns only once the server has reported its port and throws otherwise, so a constructed
  // store has a port to use.
  process_ = std::make_unique<ServerProcess>(kPython, args);
}

// Members are destroyed in reverse order of declaration: process_ stops the server before
// requests_ deletes the folder it was given.
AttachmentStore::~AttachmentStore() = default;

QString AttachmentStore::Url(const QString& interfaceName) const {
  return QStringLiteral("%1://%2:%3%4")
      .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"),
           tls_ ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"))
      .arg(Port())
      .arg(EndpointPath(interfaceName));
}

soap::ServiceSettings AttachmentStore::Settings(const QString& interfaceName) const {
  soap::ServiceSettings s;
  s.url = Url(interfaceName);
  s.connectTimeoutMs = 5000;
  s.timeoutMs = 60000;
  return s;
}

std::vector<AttachmentStore::Request> AttachmentStore::Requests() const {
  std::vector<Request> all;
  const QDir dir(requests_.path());
  // Sorting by name gives the order of arrival only as long as the file names sort that way.
  for (const QString& name : dir.entryList({QStringLiteral("*.http")}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray data = f.readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    Request r;
    // Drops five leading characters and the five of ".http": "0001-Upload.http" has 16, so mid(5,
    // 6) gives "Upload".
    r.operation = name.mid(5, name.size() - 10);
    // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes. The offsets 14 and 12
    // are the lengths of the two prefixes, matched with exact case.
    for (const QByteArray& line : data.left(end).split('\n')) {
      const QByteArray l = line.trimmed();
      if (l.startsWith("Content-Type: ")) r.contentType = l.mid(14);
      if (l.startsWith("SOAPAction: ")) r.soapAction = l.mid(12);
    }
    r.body = data.mid(end + 4);
    all.push_back(std::move(r));
  }
  return all;
}

AttachmentStore::Request AttachmentStore::LastRequest() const {
  std::vector<Request> all = Requests();
  if (all.empty()) throw std::runtime_error("the attachment store received no request");
  return std::move(all.back());
}

QByteArray AttachmentStore::Get(const QString& path) const {
  CURL* c = curl_easy_init();
  QByteArray body;
  const QByteArray url = QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path).toUtf8();
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  // An HTTP error status still counts as CURLE_OK here, so its page is returned like any other;
  // only a failed transfer throws.
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK)
    throw std::runtime_error(std::string("GET failed: ") + curl_easy_strerror(rc));
  return body;
}

TestCertificate::TestCertificate(const QString& folder)
    : cert(folder + QStringLiteral("/cert.pem")), key(folder + QStringLiteral("/key.pem")) {
  QProcess openssl;
  openssl.start(
      QStringLiteral("openssl"),
      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
       QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
  // waitForFinished is also false when openssl could not be started, so a missing program ends in
  // the same exception.
  if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
    throw std::runtime_error("openssl could not make a certificate: " +
                             openssl.readAllStandardError().toStdString());
}

}  // namespace orvane::test
