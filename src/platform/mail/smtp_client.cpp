/*
 * Sends mail through libcurl, with a fresh handle for each operation. Connect tries the server out
 * and records the success in connected_, the flag without which Send refuses to work; Send then
 * opens its own connection, logs in and delivers. Both set up their handle through Prepare, which
 * also hooks in KeepServerReplies so that a refusal can be reported in the server's words. Send
 * checks sender, recipients, encryption and attachments before it touches the network, then builds
 * the envelope, the headers and the MIME parts, and turns a libcurl failure into an SmtpSendError
 * whose type name tells the kind.
 */
#include "platform/mail/smtp_client.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUuid>
#include <list>
#include <mutex>

namespace orvane::mail {

namespace {

// curl_global_init must run before other libcurl use; call_once makes threads that arrive together
// wait until the first one has finished it.
void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
// Frees the whole chain, so a Slist must hold the head node.
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

using Curl = std::unique_ptr<CURL, CurlDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append copies the line and returns the list's head, or null with the old list left
// intact, which the unique_ptr then still owns.
void Append(Slist& list, const QByteArray& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.constData());
  if (!grown) throw OutOfResourcesError(QStringLiteral("Sin memoria para el mensaje de correo"));
  // Released first because grown is usually the same head pointer; resetting straight away would
  // free the list just extended.
  list.release();
  list.reset(grown);
}

// No header may carry a line break of its own: it would start a header of the sender's choosing.
QString OneLine(const QString& text) {
  // A run of breaks and tabs becomes one space, so a folded title stays readable on one line.
  QString s = text;
  s.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
  return s.trimmed();
}

// Printable ASCII only: a control character counts as not ASCII, which sends the text to the
// encoded form in EncodeHeaderText.
bool IsAscii(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
  }
  return true;
}

// Decides whether Send may log in without TLS. The pattern is anchored at both ends, so a longer
// host name that merely begins with 127 or localhost does not match.
bool IsLoopback(const QString& host) {
  static const QRegularExpression loopback(
      QStringLiteral("^(localhost|\\[?::1\\]?|127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})$"),
      QRegularExpression::CaseInsensitiveOption);
  return loopback.match(host).hasMatch();
}

// The address part of "Name <addr>" or of a bare address; empty when it is not one.
QString AddressOf(const QString& text) {
  QString a = text.trimmed();
  // The last "<" is taken, so one inside the display name does no harm. With "<" at index 4 of 9
  // characters, 9 - 4 - 2 = 3 characters are cut out from index 5.
  const qsizetype open = a.lastIndexOf(QLatin1Char('<'));
  if (open >= 0 && a.endsWith(QLatin1Char('>'))) a = a.mid(open + 1, a.size() - open - 2).trimmed();
  // Spaces, angle brackets, commas and semicolons are excluded, so an accepted address can be put
  // between "<" and ">" or in a comma-separated header as it stands.
  static const QRegularExpression valid(
      QStringLiteral("^[^\\s<>\"(),;:\\\\\\[\\]]+@[^\\s<>\"(),;:\\\\\\[\\]@]+$"));
  return valid.match(a).hasMatch() ? a : QString();
}

// The SMTP transfer's codes that mean the server was never properly reached.
bool IsConnectionFailure(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return true;
    default: return false;
  }
}

// What the server answered last, kept from the protocol trace; the commands sent (the login
// among them) are never kept.
int KeepServerReplies(CURL*, curl_infotype type, char* data, size_t size, void* target) {
  // For SMTP these are the server's reply lines. Each non-empty one replaces the last, so a reply
  // of several lines leaves its final line.
  if (type == CURLINFO_HEADER_IN) {
    const QString line = QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed();
    if (!line.isEmpty()) *static_cast<QString*>(target) = line;
  }
  // libcurl requires 0 from a debug callback.
  return 0;
}

}  // namespace

QStringList SplitRecipients(const QString& recipients) {
  QStringList out;
  for (const QString& part :
       recipients.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
    // SkipEmptyParts drops the gap in "a;;b" but not one that holds spaces.
    if (part.trimmed().isEmpty()) continue;
    const QString address = AddressOf(part);
    // a part that is no address is kept as it is: the server refuses it by name
    out << (address.isEmpty() ? OneLine(part) : address);
  }
  return out;
}

// Returns the value without the header's name. Line breaks in the text are gone after OneLine, so
// the breaks in the result are the folds added here.
QByteArray EncodeHeaderText(const QString& text) {
  const QString line = OneLine(text);
  if (IsAscii(line)) return line.toLatin1();
  // Encoded words of at most 75 characters, never splitting a character.
  QByteArray out;
  QByteArray chunk;
  const auto flush = [&] {
    if (chunk.isEmpty()) return;
    // A line break followed by a space continues the header, and readers drop that white space
    // between two encoded words, so the text joins up again.
    if (!out.isEmpty()) out += "\r\n ";
    out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
    chunk.clear();
  };
  for (qsizetype i = 0; i < line.size(); ++i) {
    // A surrogate pair is taken as one unit; converting its halves apart would lose the character.
    qsizetype n = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
    const QByteArray bytes = line.mid(i, n).toUtf8();
    // 45 bytes make 60 base64 characters, and the 12 of the wrapper bring the word to 72. With 44
    // bytes waiting, a two-byte letter would make 46, so the word is closed first.
    if (chunk.size() + bytes.size() > 45) flush();
    chunk += bytes;
    i += n - 1;
  }
  flush();
  return out;
}

namespace {

// One transfer's handle and what it points at.
struct Session {
  Curl curl;
  QString lastReply;
  char error[CURL_ERROR_SIZE] = {};
  QByteArray url, caFile, user, password;
};

QByteArray UrlOf(const SmtpSettings& s) {
  int port = s.port;
  // A port of zero or below means the default for the mode.
  if (port <= 0) port = s.implicitTls ? 465 : 25;
  QString host = s.host.trimmed();
  // A colon marks an IPv6 address, which needs brackets in a URL so that its colons are not read
  // as the start of the port.
  if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))) {
    host = QLatin1Char('[') + host + QLatin1Char(']');
  }
  return QStringLiteral("%1://%2:%3")
      .arg(s.implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
      .arg(port)
      .toUtf8();
}

// Sets what Connect and Send have in common; each adds its own options afterwards and runs the
// transfer.
void Prepare(Session& s, const SmtpSettings& settings) {
  InitCurl();
  s.curl.reset(curl_easy_init());
  if (!s.curl) throw OutOfResourcesError(QStringLiteral("No se puede abrir una sesión de correo"));
  CURL* c = s.curl.get();
  s.url = UrlOf(settings);
  s.caFile = settings.caFile.toLocal8Bit();
  curl_easy_setopt(c, CURLOPT_URL, s.url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, s.error);
  // Keeps libcurl from using signals for its timeouts, which would disturb other threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // the server named, never a proxy from the environment
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeoutMs));
  // Limits the whole operation, the connecting included, so the connect limit above works within
  // it.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(settings.timeoutMs));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host; the check of the peer alone would
  // accept a valid certificate issued for another.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!s.caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.caFile.constData());
  // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS instead of going on
  // in the clear. With implicit TLS the connection is encrypted already.
  if (settings.startTls && !settings.implicitTls) {
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
  }
  // The debug callback is called only in verbose mode; without this line lastReply would stay
  // empty.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, KeepServerReplies);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &s.lastReply);
}

// The error buffer holds the detail of this transfer; it can be empty after a failure, and then
// the general text for the code is used.
QString CurlText(const Session& s, CURLcode code) {
  const QString detail = QString::fromUtf8(s.error).trimmed();
  return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
}

QByteArray DateHeader() {
  const QDateTime now = QDateTime::currentDateTime();
  // The offset is turned into minutes and split without its sign: -12600 seconds are -210 minutes,
  // hence 3 and 30, written "-0330".
  const int offset = now.offsetFromUtc() / 60;
  const int hours = std::abs(offset) / 60, minutes = std::abs(offset) % 60;
  return "Date: " +
         QLocale::c().toString(now, QStringLiteral("ddd, d MMM yyyy HH:mm:ss")).toLatin1() +
         QStringLiteral(" %1%2%3")
             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
             .arg(hours, 2, 10, QLatin1Char('0'))
             .arg(minutes, 2, 10, QLatin1Char('0'))
             .toLatin1();
}

QByteArray MailboxHeader(const MailAddress& a) {
  const QString name = OneLine(a.name);
  const QByteArray address = "<" + a.address.toUtf8() + ">";
  if (name.isEmpty()) return address;
  // Encoded words are not recognised inside quotes, so an encoded name stands without them.
  if (!IsAscii(name)) return EncodeHeaderText(name) + " " + address;
  QString quoted = name;
  // Backslashes are doubled first; done second, this would also double the ones put before the
  // quotes.
  quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
      .replace(QLatin1Char('"'), QLatin1String("\\\""));
  return "\"" + quoted.toLatin1() + "\" " + address;
}

QByteArray CrLf(const QString& text) {
  QString t = text;
  // Everything is brought to "\n" first. Expanding "\n" directly would turn an existing "\r\n"
  // into "\r\r\n".
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return t.toUtf8();
}

}  // namespace

SmtpClient::SmtpClient(SmtpSettings settings) : settings_(std::move(settings)) {}

SmtpClient::~SmtpClient() { Disconnect(); }

void SmtpClient::Connect() {
  // Cleared first, so a failed attempt to reconnect leaves the client unconnected.
  connected_ = false;
  if (settings_.host.trimmed().isEmpty()) {
    throw SmtpConnectError(QStringLiteral("No se ha configurado el servidor de correo"));
  }
  // The session is local: its connection ends with this method, and connected_ is all that stays
  // for Send.
  Session s;
  Prepare(s, settings_);
  // Connection, TLS and the server's greeting only: the login goes with the message.
  curl_easy_setopt(s.curl.get(), CURLOPT_CONNECT_ONLY, 1L);
  const CURLcode code = curl_easy_perform(s.curl.get());
  if (code != CURLE_OK) throw SmtpConnectError(CurlText(s, code));
  connected_ = true;
}

void SmtpClient::Send(const MailMessage& message) {
  if (!connected_)
    throw SmtpConnectError(QStringLiteral("No hay conexión con el servidor de correo"));
  const QString from = AddressOf(message.from.address);
  if (from.isEmpty()) {
    throw SmtpSendError(QStringLiteral("ESMTPError"),
                        QStringLiteral("La dirección del remitente \"%1\" no es válida")
                            .arg(OneLine(message.from.address)));
  }
  // Duplicates and malformed parts stay in the list, so this is empty only when the text holds
  // nothing but separators and blanks.
  const QStringList recipients = SplitRecipients(message.recipients);
  if (recipients.isEmpty()) {
    throw SmtpSendError(QStringLiteral("ESMTPError"),
                        QStringLiteral("El mensaje no tiene destinatarios"));
  }
  if (settings_.login && !settings_.implicitTls && !settings_.startTls &&
      !IsLoopback(settings_.host.trimmed())) {
    // The mailbox password never travels in the clear.
    throw SmtpSendError(QStringLiteral("ESMTPError"),
                        QStringLiteral("La conexión con \"%1\" no está cifrada: la contraseña del "
                                       "buzón no se envía sin TLS (USEASSL o USETLS)")
                            .arg(settings_.host.trimmed()));
  }
  // All files are checked before the server is contacted, so a missing one stops the message as a
  // whole.
  for (const QString& path : message.attachments) {
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
      throw SmtpSendError(QStringLiteral("EFOpenError"),
                          QStringLiteral("No se puede abrir el archivo \"%1\"").arg(path),
                          ErrorKind::InputOutput);
    }
  }

  Session s;
  Prepare(s, settings_);
  CURL* c = s.curl.get();
  if (settings_.login) {
    s.user = settings_.userName.toUtf8();
    s.password = settings_.password.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, s.user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.constData());
  }
  const QByteArray mailFrom = "<" + from.toUtf8() + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
  // libcurl keeps the pointer to this list and to the header list without copying them, so both
  // must live until the transfer is over.
  Slist rcpt;
  for (const QString& r : recipients) Append(rcpt, "<" + r.toUtf8() + ">");
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

  Slist headers;
  Append(headers, DateHeader());
  // Uses the address already checked, without whatever surrounded it in the message.
  Append(headers, "From: " + MailboxHeader({from, message.from.name}));
  Append(headers, "To: " + recipients.join(QStringLiteral(", ")).toUtf8());
  Append(headers, "Subject: " + EncodeHeaderText(message.subject));
  Append(headers, "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
                      "@orvane>");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
  const QByteArray body = CrLf(message.body);
  curl_mimepart* text = curl_mime_addpart(mime.get());
  curl_mime_data(text, body.constData(), size_t(body.size()));
  curl_mime_type(text, "text/plain; charset=UTF-8");
  // Quoted-printable keeps the lines short and in ASCII, so accented letters and long paragraphs
  // pass through servers with line limits.
  curl_mime_encoder(text, "quoted-printable");
  const QMimeDatabase types;
  // A list because local, name and type below are references into it, and adding to a list never
  // moves its elements.
  std::list<QByteArray> keep;  // what the parts point at until the transfer ends
  for (const QString& path : message.attachments) {
    const QFileInfo file(path);
    keep.push_back(file.absoluteFilePath().toLocal8Bit());
    const QByteArray& local = keep.back();
    keep.push_back(OneLine(file.fileName()).toUtf8());
    const QByteArray& name = keep.back();
    keep.push_back(types.mimeTypeForFile(file).name().toLatin1());
    const QByteArray& type = keep.back();
    curl_mimepart* part = curl_mime_addpart(mime.get());
    // Can still fail after the check above, since the file may have gone in the meantime.
    if (curl_mime_filedata(part, local.constData()) != CURLE_OK) {
      throw SmtpSendError(QStringLiteral("EFOpenError"),
                          QStringLiteral("No se puede abrir el archivo \"%1\"").arg(path),
                          ErrorKind::InputOutput);
    }
    // Must follow curl_mime_filedata, which sets the part's name from the local path; this
    // replaces it with the UTF-8 one.
    curl_mime_filename(part, name.constData());
    curl_mime_type(part, type.isEmpty() ? "application/octet-stream" : type.constData());
    curl_mime_encoder(part, "base64");
  }
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

  const CURLcode code = curl_easy_perform(c);
  s.password.fill('\0');
  if (code == CURLE_OK) return;
  // The server's own words where it refused; libcurl's where the transfer failed.
  const bool refused = code == CURLE_LOGIN_DENIED || code == CURLE_SEND_FAIL_REWIND ||
                       code == CURLE_UPLOAD_FAILED || code == CURLE_QUOTE_ERROR ||
                       (!s.lastReply.isEmpty() && (s.lastReply.startsWith(QLatin1Char('4')) ||
                                                   s.lastReply.startsWith(QLatin1Char('5'))));
  // Comes before the refusal because reading the message's data failed on this side, and the
  // server's last reply would not explain that.
  if (code == CURLE_READ_ERROR) {
    throw SmtpSendError(QStringLiteral("EReadError"), CurlText(s, code), ErrorKind::InputOutput);
  }
  if (refused && !s.lastReply.isEmpty()) {
    throw SmtpSendError(QStringLiteral("ESMTPReplyError"), s.lastReply);
  }
  throw SmtpSendError(
      IsConnectionFailure(code) ? QStringLiteral("ESocketError") : QStringLiteral("ESMTPError"),
      CurlText(s, code));
}

// There is no socket to close here, since each operation ends its own session; Send is refused
// until the next Connect.
void SmtpClient::Disconnect() { connected_ = false; }

}  // namespace orvane::mail
