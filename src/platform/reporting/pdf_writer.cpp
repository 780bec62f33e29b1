/*
 * Turns prepared pages into a PDF and streams it to disk while the report is still being laid out.
 * The caller queues one job per page; the pager thread converts it to drawing operators and
 * numbers the objects; the writer thread compresses them, appends them to the file and notes each
 * offset. Texts that need an unknown page count, and the embedded fonts, wait until the last page
 * has been drawn. Finish drains the pager, then the writer, and adds the page tree, document
 * information, catalogue and cross-reference table itself. An error in either thread reaches the
 * caller at a later AddPage or at Finish.
 */
#include "platform/reporting/pdf_writer.h"

#include <hb-subset.h>
#include <zlib.h>
#include <QDateTime>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QSaveFile>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/reporting/prepared_report.h"
#include "platform/reporting/renderer.h"
#include "platform/reporting/text_layout.h"
#include "platform/rtl/exception.h"

namespace orvane::reporting {

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;
// Output gathers in memory to this size (1 MiB) before it goes to the file, which keeps the number
// of writes low.
constexpr qsizetype kFlushAt = 1 << 20;
constexpr size_t kPagesInFlight = 8;

// The buffer holds the longest int64_t (20 characters with its sign), so the result of to_chars
// needs no check.
void AppendInt(QByteArray& out, int64_t v) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end - buf);
}

// `n` units of 10^-decimals, without trailing zeros.
void AppendScaled(QByteArray& out, int64_t n, int decimals) {
  // The table and the digit buffer below both stop at four decimals, so `decimals` must lie
  // between 0 and 4.
  static constexpr int64_t kScale[] = {1, 10, 100, 1000, 10000};
  if (n < 0) {
    out += '-';
    n = -n;
  }
  // With n = -1250 and two decimals the sign is already out, this writes 12, and the remainder 50
  // becomes ".5": "-12.5".
  AppendInt(out, n / kScale[decimals]);
  int64_t fraction = n % kScale[decimals];
  if (fraction == 0) {
    return;
  }
  char digits[4];
  // Filled from the right so that zeros after the point survive: 105 with two decimals gives the
  // digits 0 and 5, hence "1.05".
  for (int i = decimals - 1; i >= 0; --i) {
    digits[i] = char('0' + fraction % 10);
    fraction /= 10;
  }
  int count = decimals;
  // Stops before running off the front because the fraction is not zero here.
  while (digits[count - 1] == '0') {
    --count;
  }
  out += '.';
  out.append(digits, count);
}

// Rounds to the last decimal before the sign is looked at, so -0.001 with two decimals becomes 0
// and prints "0", not "-0".
void AppendNumber(QByteArray& out, double v, int decimals = 2) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
  AppendScaled(out, std::llround(v * kScale[decimals]), decimals);
}

// A text string as UTF-16BE with its byte-order mark, in hexadecimal.
QByteArray TextString(const QString& text) {
  // Hexadecimal needs no escaping of parentheses or backslashes. "Ab" gives <FEFF00410062>; a
  // character above U+FFFF goes out as its two surrogates.
  QByteArray out = "<FEFF";
  for (QChar c : text) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", unsigned(c.unicode()));
    out.append(hex, 4);
  }
  out += '>';
  return out;
}

// Signed big-endian value at byte `at`. A missing or short table reads as 0, so callers must cope
// with zero metrics.
int Int16At(const QByteArray& table, int at) {
  if (at + 2 > table.size()) {
    return 0;
  }
  return int16_t((uint8_t(table[at]) << 8) | uint8_t(table[at + 1]));
}

// The same bytes without the sign: FFFE is read as -2 and comes back as 65534.
int Uint16At(const QByteArray& table, int at) { return uint16_t(Int16At(table, at)); }

void AppendBe(QByteArray& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out += char((v >> (8 * i)) & 0xff);
  }
}

// The font file again from the tables Qt reads, so that the PDF embeds the very font the report
// was measured with.
QByteArray FontFileOf(const QRawFont& raw) {
  // Glyph outlines are either TrueType or CFF. WriteFont repeats this test, and the two must
  // agree, because it also picks the font type and the file key in the PDF.
  const bool cff = raw.fontTable("glyf").isEmpty() && !raw.fontTable("CFF ").isEmpty();
  // In tag order, as the table directory wants them.
  static const char* const kTrueType[] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                                          "hmtx", "loca", "maxp", "name", "post", "prep"};
  static const char* const kCff[] = {"CFF ", "OS/2", "cmap", "head", "hhea",
                                     "hmtx", "maxp", "name", "post"};
  std::vector<std::pair<const char*, QByteArray>> tables;
  for (const char* tag :
       cff ? std::vector<const char*>(std::begin(kCff), std::end(kCff))
           : std::vector<const char*>(std::begin(kTrueType), std::end(kTrueType))) {
    // A table the font lacks is left out of the directory altogether, so the count below is of the
    // tables really present.
    QByteArray data = raw.fontTable(tag);
    if (!data.isEmpty()) {
      tables.emplace_back(tag, std::move(data));
    }
  }
  const int count = int(tables.size());
  // The header's search fields come from the largest power of two not above the table count: 13
  // tables give power 8 and log 3, written as 128, 3 and 80.
  int power = 1, log = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  QByteArray out;
  AppendBe(out, cff ? 0x4F54544F : 0x00010000, 4);
  AppendBe(out, uint32_t(count), 2);
  AppendBe(out, uint32_t(power * 16), 2);
  AppendBe(out, uint32_t(log), 2);
  AppendBe(out, uint32_t(count * 16 - power * 16), 2);
  // Table data begins after the 12-byte header and 16 bytes per directory entry, at 220 for 13
  // tables.
  uint32_t offset = uint32_t(12 + 16 * count);
  for (const auto& [tag, data] : tables) {
    QByteArray padded = data;
    while (padded.size() % 4) {
      padded += '\0';
    }
    // The checksum adds big-endian 32-bit words and wraps on overflow. It covers the zero padding,
    // while the length recorded in the directory does not.
    uint32_t sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4) {
      sum += (uint32_t(uint8_t(padded[i])) << 24) | (uint32_t(uint8_t(padded[i + 1])) << 16) |
             (uint32_t(uint8_t(padded[i + 2])) << 8) | uint32_t(uint8_t(padded[i + 3]));
    }
    out.append(tag, 4);
    AppendBe(out, sum, 4);
    AppendBe(out, offset, 4);
    AppendBe(out, uint32_t(data.size()), 4);
    offset += uint32_t(padded.size());
  }
  // Same order and padding as in the directory pass, or the offsets would miss their tables.
  // Padding by the total size works because 12 + 16 * count is itself a multiple of 4.
  for (const auto& [tag, data] : tables) {
    out += data;
    while (out.size() % 4) {
      out += '\0';
    }
  }
  return out;
}

// The buffer is first sized for the worst case, so a single call is enough, then cut to the real
// length. `out` must not be the same array as `data`.
bool Deflate(const QByteArray& data, QByteArray* out) {
  uLongf size = compressBound(uLong(data.size()));
  out->resize(qsizetype(size));
  if (compress2(reinterpret_cast<Bytef*>(out->data()), &size,
                reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return false;
  }
  out->resize(qsizetype(size));
  return true;
}

// Runs tasks one after another on a thread of its own. At most `limit` wait, so that a fast
// producer does not pile work up in memory. A task's error skips the tasks after it and is raised
// by the next Submit or Wait.
class Worker {
 public:
  explicit Worker(size_t limit) : limit_(limit), thread_([this] { Run(); }) {}
  // Drops the tasks still waiting but lets the running one end before joining. Whatever that task
  // uses must therefore outlive the worker.
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      tasks_.clear();
    }
    work_.notify_all();
    thread_.join();
  }

  // Blocks while the queue is full. A recorded error also ends the wait, and since it stays
  // recorded, later calls raise it again.
  void Submit(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [this] { return tasks_.size() < limit_ || error_; });
    if (error_) {
      std::rethrow_exception(error_);
    }
    tasks_.push_back(std::move(task));
    work_.notify_one();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the last task may have been taken out and still be running.
    idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
    if (error_) {
      std::rethrow_exception(error_);
    }
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        // With the predicate above, an empty queue here means the destructor has asked the thread
        // to stop.
        if (tasks_.empty()) {
          return;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
        // Set under the same lock that removes the task, so that Wait cannot see an empty queue
        // and an idle worker just before the task starts.
        busy_ = true;
      }
      space_.notify_one();
      std::exception_ptr error;
      // An exception leaving the thread would end the program, so it is kept and handed to whoever
      // calls Submit or Wait next.
      try {
        task();
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        busy_ = false;
        // Only the first error is kept. Clearing the queue skips the tasks behind it, and Submit
        // accepts no more from then on.
        if (error && !error_) {
          error_ = error;
          tasks_.clear();
        }
      }
      idle_.notify_all();
      space_.notify_all();
    }
  }

  const size_t limit_;
  std::mutex mutex_;
  std::condition_variable work_, space_, idle_;
  std::deque<std::function<void()>> tasks_;
  bool busy_ = false, stop_ = false;
  std::exception_ptr error_;
  // Must stay the last member: the thread starts in the constructor and uses the mutex, conditions
  // and queue at once.
  std::thread thread_;
};

// What a page needs from its report, taken while the report is still being built: the writer
// works on it on another thread.
struct PageJob {
  Page page;
  QList<TextStyle> styles;
  // Keyed by image index, which an image item carries in its `style` field.
  QHash<uint32_t, QImage> images;
  int pageNumber = 0;
  // Negative while the total is unknown; texts that show it are then put off to FinishPages.
  int pageCount = -1;
};

// One face embedded as a CID font: codes are glyph indexes, two bytes each.
struct PdfFont {
  QRawFont raw;
  int id = 0;  // the font object, written at the end, when every glyph it needs is known
  int index = 0;
  std::vector<uint8_t> used;       // by glyph
  std::vector<char32_t> unicodes;  // by glyph, what the text extraction gives back

  // Marks a glyph for the subset and remembers the first character it was used for. When two
  // characters share a glyph, text extraction gives back the first one seen. A glyph beyond the
  // expected count enlarges both arrays, which keep equal length.
  void Use(uint32_t glyph, char32_t c) {
    if (glyph >= used.size()) {
      used.resize(glyph + 1);
      unicodes.resize(glyph + 1);
    }
    used[glyph] = 1;
    if (c && !unicodes[glyph]) {
      unicodes[glyph] = c;
    }
  }
};

// Writes a glyph index as two bytes, high byte first, inside a PDF string in parentheses. Glyph
// 0x0128 becomes 01, backslash, 28, since 28 is an opening parenthesis. A bare carriage return
// must be escaped because a PDF reader would take it for a line feed.
void AppendGlyph(QByteArray& out, uint32_t glyph) {
  for (const char b : {char(glyph >> 8), char(glyph & 0xff)}) {
    if (b == '(' || b == ')' || b == '\\') {
      out += '\\';
      out += b;
    } else if (b == '\r') {
      out += "\\r";
    } else {
      out += b;
    }
  }
}

// The operators of one page or form, with what they use and the state they have set.
struct Content {
  QByteArray ops;
  std::vector<PdfFont*> fonts;
  std::vector<std::pair<uint32_t, int>> images;  // image index, object
  std::vector<int> forms;                        // objects

  PdfFont* font = nullptr;
  int64_t fontSize = -1;  // 10^-4 pt
  // -1 matches no real color or width, so the first use in a stream writes its operator.
  int64_t fill = -1, stroke = -1, lineWidth = -1;
  bool inText = false;
  int64_t tx = 0, ty = 0;  // the text line's start, 10^-2 pt

  // Alpha is not written; callers decide beforehand whether to draw. 0x336699 gives "0.2 0.4 0.6"
  // followed by `op`, which brings its own leading space.
  void Color(QRgb c, const char* op, int64_t* current) {
    if (*current == int64_t(c & 0xffffff)) {
      return;
    }
    *current = int64_t(c & 0xffffff);
    AppendNumber(ops, qRed(c) / 255.0, 3);
    ops += ' ';
    AppendNumber(ops, qGreen(c) / 255.0, 3);
    ops += ' ';
    AppendNumber(ops, qBlue(c) / 255.0, 3);
    ops += op;
  }
  void Fill(QRgb c) { Color(c, " rg\n", &fill); }
  void Stroke(QRgb c, double width) {
    Color(c, " RG\n", &stroke);
    // Compared after rounding to thousandths, so widths that would print alike do not repeat the
    // operator.
    const int64_t w = std::llround(width * 1000);
    if (w != lineWidth) {
      lineWidth = w;
      AppendScaled(ops, w, 3);
      ops += " w\n";
    }
  }
  // BT puts the text position back at the origin, so the remembered line start must go back to
  // zero with it. Font and color outlive ET and are left as they are.
  void BeginText() {
    if (!inText) {
      ops += "BT\n";
      inText = true;
      tx = ty = 0;
    }
  }
  void EndText() {
    if (inText) {
      ops += "ET\n";
      inText = false;
    }
  }
  void SetFont(PdfFont* f, double points) {
    const int64_t size = std::llround(points * 10000);
    if (f == font && size == fontSize) {
      return;
    }
    font = f;
    fontSize = size;
    // Resources lists exactly these fonts; one selected in the operators but absent here could not
    // be found by a reader.
    if (std::find(fonts.begin(), fonts.end(), f) == fonts.end()) {
      fonts.push_back(f);
    }
    ops += "/F";
    AppendInt(ops, f->index);
    ops += ' ';
    AppendScaled(ops, size, 4);
    ops += " Tf\n";
  }
  // Td moves relative to the start of the current line, not to the end of the text shown. Rounding
  // the absolute positions and then subtracting keeps errors from adding up: from 10.004 to 20.008
  // the move is 2001 - 1000 hundredths, "10.01". Call it only after BeginText.
  void MoveText(double x, double y) {
    const int64_t nx = std::llround(x * 100), ny = std::llround(y * 100);
    AppendScaled(ops, nx - tx, 2);
    ops += ' ';
    AppendScaled(ops, ny - ty, 2);
    ops += " Td\n";
    tx = nx;
    ty = ny;
  }
  // `x` and `y` are the lower left corner in points, measured from the bottom of the page.
  void Rect(double x, double y, double w, double h, const char* op) {
    AppendNumber(ops, x);
    ops += ' ';
    AppendNumber(ops, y);
    ops += ' ';
    AppendNumber(ops, w);
    ops += ' ';
    AppendNumber(ops, h);
    ops += op;
  }
};

}  // namespace

// Three threads share the work: the caller lays pages out, `pager` turns them into PDF operators
// and `writer` compresses and writes them, so that writing costs the report little time.
struct PdfWriter::Impl {
  QString path;
  QSaveFile file;
  int pageCount = 0;  // the caller's

  // The writer's (the caller's once both workers are idle).
  QByteArray out;
  // Together with the size of `out` this is the current position in the file, from which object
  // offsets are taken.
  uint64_t written = 0;           // bytes of the file before `out`
  std::vector<uint64_t> offsets;  // by object; 0 for the free list head and unwritten objects
  QByteArray compressed;

  // The pager's.
  std::atomic<int> nextId{3};  // 1 the catalogue, 2 the page tree
  static constexpr int kCatalog = 1, kPages = 2;
  std::vector<int> pages;  // page objects
  std::unique_ptr<FontCache> fonts = std::make_unique<FontCache>();
  std::vector<std::unique_ptr<PdfFont>> pdfFonts;
  // A shortcut past building the text key of `byFace` for each piece of text.
  QHash<const FontMetrics*, PdfFont*> byMetrics;
  // The key holds family, style name, weight and slant but no size, so one embedded font serves
  // every size of a face.
  QHash<QString, PdfFont*> byFace;
  QHash<uint32_t, int> images;  // image index → object

  // A text showing the page count, drawn when the count is known.
  struct Deferred {
    // Reserved while the page is written, so that the page can refer to a form whose content comes
    // later.
    int form = 0;
    int pageNumber = 0;
    double width = 0, height = 0;  // pt
    TextStyle style;
    PageItem item;
  };
  std::vector<Deferred> deferred;

  // Last, so that they stop before what they use goes.
  Worker writer{16};
  // Declared after `writer` so that it is destroyed first: a page still being converted may submit
  // objects to the writer, which must be alive to take them.
  Worker pager{8};

  int Reserve() { return nextId++; }

  // Without `all` it writes only once the threshold is reached; with `all` it writes whatever is
  // left. A short write counts as a failure, since the offsets after it would be wrong.
  void Flush(bool all) {
    if (out.size() < kFlushAt && !(all && !out.isEmpty())) {
      return;
    }
    if (file.write(out) != out.size()) {
      Failed(file.errorString());
    }
    written += uint64_t(out.size());
    out.resize(0);
  }

  // When raised inside a task, the worker catches it; an error of the writer passes through the
  // pager's next Submit and so on to the caller.
  [[noreturn]] void Failed(const QString& reason) const {
    throw Exception(QStringLiteral("No fue posible escribir el archivo %1: %2").arg(path, reason),
                    ErrorKind::OutOfResources);
  }

  // Records where the object starts, so nothing may be appended between this and the object's
  // text. Objects may arrive in any order of number; the gaps stay 0 until they are written.
  void BeginObject(int id) {
    Flush(false);
    if (size_t(id) >= offsets.size()) {
      offsets.resize(size_t(id) + 1);
    }
    offsets[size_t(id)] = written + uint64_t(out.size());
    AppendInt(out, id);
    out += " 0 obj\n";
  }
  void EndObject() { out += "\nendobj\n"; }

  void Stream(int id, const QByteArray& dictionary, const QByteArray& data, bool deflate = true) {
    BeginObject(id);
    out += "<<";
    out += dictionary;
    const QByteArray* body = &data;
    if (deflate) {
      // Compressed before the dictionary is closed, because /Length must state the compressed
      // size. The shared buffer is free to use here since only one thread at a time writes
      // objects.
      if (!Deflate(data, &compressed)) {
        Failed(QStringLiteral("no se pudo comprimir el contenido"));
      }
      body = &compressed;
      out += "/Filter/FlateDecode";
    }
    out += "/Length ";
    AppendInt(out, body->size());
    out += ">>\nstream\n";
    out += *body;
    out += "\nendstream";
    EndObject();
  }

  // From the pager: the writer writes the object when it comes to it.
  void ObjectLater(int id, QByteArray body) {
    writer.Submit([this, id, body = std::move(body)] {
      BeginObject(id);
      out += body;
      EndObject();
    });
  }

  void StreamLater(int id, QByteArray dictionary, QByteArray data) {
    writer.Submit([this, id, dictionary = std::move(dictionary), data = std::move(data)] {
      Stream(id, dictionary, data);
    });
  }

  // Finds or creates the embedded font for a face. The object number is fixed now, so pages can
  // refer to it, but the object is written only in WriteFont.
  PdfFont* FontOf(const QRawFont& raw) {
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(raw.familyName(), raw.styleName())
                            .arg(raw.weight())
                            .arg(int(raw.style()));
    if (PdfFont* found = byFace.value(key)) {
      return found;
    }
    auto font = std::make_unique<PdfFont>();
    font->raw = raw;
    font->id = Reserve();
    font->index = int(pdfFonts.size()) + 1;
    // Glyph count from the font's maxp table. If that is missing the arrays start empty and Use
    // enlarges them.
    const int glyphs = Uint16At(raw.fontTable("maxp"), 4);
    font->used.resize(size_t(glyphs));
    font->unicodes.resize(size_t(glyphs));
    PdfFont* f = font.get();
    pdfFonts.push_back(std::move(font));
    byFace.insert(key, f);
    return f;
  }

  PdfFont* FontOf(FontMetrics& metrics) {
    // The reference stays valid through the call below, which adds to `byFace` and `pdfFonts` but
    // not to this hash.
    PdfFont*& f = byMetrics[&metrics];
    if (!f) {
      f = FontOf(metrics.RawFont());
    }
    return f;
  }

  // The pixel size is in layout units: dividing by units per millimetre gives millimetres, then
  // points.
  static double PointSize(const QRawFont& raw) { return raw.pixelSize() / kUnitsPerMm * kPtPerMm; }

  void ShowText(Content& c, FontMetrics& metrics, QRgb color, const QPointF& origin,
                QStringView text, double pageHeight) {
    // The plain way writes one code per character in a single string and leaves the spacing to the
    // font's widths. It needs a valid font and text that `metrics` calls simple; the rest goes to
    // ShowFallback.
    if (!metrics.Simple(text) || !metrics.RawFont().isValid()) {
      ShowFallback(c, metrics, color, origin, text, pageHeight);
      return;
    }
    PdfFont* f = FontOf(metrics);
    c.BeginText();
    c.Fill(color);
    c.SetFont(f, PointSize(metrics.RawFont()));
    // Layout measures down from the top in millimetres, PDF up from the bottom in points. On a
    // page 297 mm high a baseline at 20 mm lands at 841.89 - 56.69 = 785.2 pt.
    c.MoveText(origin.x() * kPtPerMm, pageHeight - origin.y() * kPtPerMm);
    c.ops += '(';
    for (QChar ch : text) {
      const uint32_t glyph = metrics.GlyphIndex(ch.unicode());
      f->Use(glyph, ch.unicode());
      AppendGlyph(c.ops, glyph);
    }
    c.ops += ")Tj\n";
  }

  // A line with characters the font lacks: Qt picks the fonts that have them, and each glyph
  // goes where Qt puts it.
  void ShowFallback(Content& c, FontMetrics& metrics, QRgb color, const QPointF& origin,
                    QStringView text, double pageHeight) {
    const QString string = text.toString();
    QTextLayout layout(string, metrics.Font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
      return;
    }
    const QList<uint> codePoints = string.toUcs4();
    for (const QGlyphRun& run : layout.glyphRuns()) {
      const QRawFont raw = run.rawFont();
      if (!raw.isValid()) {
        continue;
      }
      PdfFont* f = FontOf(raw);
      // Glyph runs do not say which characters they show, so each character of the text is looked
      // up in the run's font and the result reversed. Ligatures and other shaped glyphs find no
      // match and get 0, which leaves them out of the extraction map.
      QHash<quint32, char32_t> unicodeOf;
      for (uint cp : codePoints) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
        quint32 glyphs[2] = {0, 0};
        int count = 2;
        if (raw.glyphIndexesForChars(one.constData(), int(one.size()), glyphs, &count) &&
            count == 1 && glyphs[0]) {
          unicodeOf.insert(glyphs[0], cp);
        }
      }
      const QList<quint32> glyphs = run.glyphIndexes();
      const QList<QPointF> positions = run.positions();
      c.BeginText();
      c.Fill(color);
      c.SetFont(f, PointSize(raw));
      for (qsizetype i = 0; i < glyphs.size(); ++i) {
        // Qt gives positions from the top of the line; taking off the ascent makes them relative
        // to the baseline, where `origin` lies.
        const QPointF at =
            origin + QPointF(positions[i].x(), positions[i].y() - line.ascent()) / kUnitsPerMm;
        c.MoveText(at.x() * kPtPerMm, pageHeight - at.y() * kPtPerMm);
        f->Use(glyphs[i], unicodeOf.value(glyphs[i]));
        c.ops += '(';
        AppendGlyph(c.ops, glyphs[i]);
        c.ops += ")Tj\n";
      }
    }
  }

  void DrawText(Content& c, const TextStyle& style, const PageItem& item, int pageNumber,
                int pageCount, double pageHeight) {
    LayOutTextItem(*fonts, style, item, pageNumber, pageCount,
                   [&](FontMetrics& metrics, const QPointF& origin, QStringView text) {
                     ShowText(c, metrics, style.color, origin, text, pageHeight);
                   });
  }

  // Returns the image's object number, writing the image on first use, or 0 if there is none. The
  // cache goes by index alone, so an index must mean the same picture through the whole document.
  int ImageObject(const PageJob& job, uint32_t index) {
    if (auto it = images.constFind(index); it != images.cend()) {
      return *it;
    }
    const QImage source = job.images.value(index);
    if (source.isNull()) {
      // The miss is remembered too, so later pages do not look again.
      images.insert(index, 0);
      return 0;
    }
    const bool alpha = source.hasAlphaChannel();
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int w = image.width(), h = image.height();
    QByteArray rgb, mask;
    rgb.reserve(qsizetype(w) * h * 3);
    // Copied row by row because QImage pads its lines to 4 bytes: a row 5 pixels wide has 15 bytes
    // of color in a line of 16.
    for (int y = 0; y < h; ++y) {
      const char* line = reinterpret_cast<const char*>(image.constScanLine(y));
      if (!alpha) {
        rgb.append(line, qsizetype(w) * 3);
        continue;
      }
      for (int x = 0; x < w; ++x) {
        rgb.append(line + x * 4, 3);
        mask += line[x * 4 + 3];
      }
    }
    const int id = Reserve();
    QByteArray dictionary = "/Type/XObject/Subtype/Image/Width ";
    AppendInt(dictionary, w);
    dictionary += "/Height ";
    AppendInt(dictionary, h);
    dictionary += "/BitsPerComponent 8/Interpolate true";
    // Taken before /SMask is added: the mask shares size and depth but must not refer to a mask
    // itself.
    QByteArray common = dictionary;
    if (alpha) {
      const int maskId = Reserve();
      StreamLater(maskId, common + "/ColorSpace/DeviceGray", mask);
      dictionary += "/SMask ";
      AppendInt(dictionary, maskId);
      dictionary += " 0 R";
    }
    StreamLater(id, dictionary + "/ColorSpace/DeviceRGB", rgb);
    images.insert(index, id);
    return id;
  }

  // The names here must match those in the operators: /F with the font's index, /I with the image
  // index, /P with the position in `forms`.
  QByteArray Resources(const Content& c) const {
    QByteArray r = "<<";
    if (!c.fonts.empty()) {
      r += "/Font<<";
      for (const PdfFont* f : c.fonts) {
        r += "/F";
        AppendInt(r, f->index);
        r += ' ';
        AppendInt(r, f->id);
        r += " 0 R";
      }
      r += ">>";
    }
    if (!c.images.empty() || !c.forms.empty()) {
      r += "/XObject<<";
      for (const auto& [index, id] : c.images) {
        r += "/I";
        AppendInt(r, index);
        r += ' ';
        AppendInt(r, id);
        r += " 0 R";
      }
      for (size_t i = 0; i < c.forms.size(); ++i) {
        r += "/P";
        AppendInt(r, int64_t(i));
        r += ' ';
        AppendInt(r, c.forms[i]);
        r += " 0 R";
      }
      r += ">>";
    }
    r += ">>";
    return r;
  }

  QByteArray Subset(const PdfFont& f, const QByteArray& whole) const {
    // The blob refers to the bytes of `whole` without copying, so `whole` must live until the blob
    // is destroyed below.
    hb_blob_t* blob = hb_blob_create(whole.constData(), unsigned(whole.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    QByteArray result;
    if (hb_subset_input_t* input = hb_subset_input_create_or_fail()) {
      hb_set_t* glyphs = hb_subset_input_glyph_set(input);
      for (size_t g = 0; g < f.used.size(); ++g) {
        if (f.used[g]) {
          hb_set_add(glyphs, hb_codepoint_t(g));
        }
      }
      // Glyph numbers stay as the pages wrote them.
      hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
      if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
        hb_blob_t* data = hb_face_reference_blob(subset);
        unsigned length = 0;
        const char* bytes = hb_blob_get_data(data, &length);
        // Copies the bytes, since they belong to the blob released on the next line.
        result = QByteArray(bytes, qsizetype(length));
        hb_blob_destroy(data);
        hb_face_destroy(subset);
      }
      hb_subset_input_destroy(input);
    }
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return result.isEmpty() ? whole : result;  // a font that cannot be subset goes whole
  }

  // On the pager, which has the fonts; the writer writes the objects.
  void WriteFont(const PdfFont& f) {
    QByteArray out;  // one object at a time
    std::vector<quint32> glyphs;
    for (size_t g = 0; g < f.used.size(); ++g) {
      if (f.used[g]) {
        glyphs.push_back(quint32(g));
      }
    }
    const QByteArray head = f.raw.fontTable("head");
    const QByteArray hhea = f.raw.fontTable("hhea");
    const QByteArray os2 = f.raw.fontTable("OS/2");
    const QByteArray post = f.raw.fontTable("post");
    // The lower bound keeps the division below from failing when the head table is missing. PDF
    // wants widths in thousandths of the em: with 2048 units, an advance of 1024 becomes 500.
    const int unitsPerEm = std::max(16, Uint16At(head, 18));
    const double scale = 1000.0 / unitsPerEm;
    QRawFont design = f.raw;
    // At one pixel per font unit the advances come out in design units, free of the size the
    // report used.
    design.setPixelSize(unitsPerEm);
    std::vector<QPointF> advances(glyphs.size());
    if (!glyphs.empty()) {
      design.advancesForGlyphIndexes(glyphs.data(), advances.data(), int(glyphs.size()),
                                     QRawFont::UseDesignMetrics);
    }

    // Subset fonts are named with six capitals of their own before the font's name.
    QByteArray name;
    // The font's index in base 26, lowest digit first, which keeps the prefixes distinct: 1 gives
    // BAAAAA and 27 gives BBAAAA.
    for (int i = 0, n = f.index; i < 6; ++i, n /= 26) {
      name += char('A' + n % 26);
    }
    name += '+';
    for (QChar c : f.raw.familyName() + u'-' + f.raw.styleName()) {
      // Spaces, punctuation and non-ASCII letters are dropped because a PDF name cannot hold them
      // as they are: "DejaVu Sans" with "Bold" becomes DejaVuSans-Bold.
      if (c.isLetterOrNumber() && c.unicode() < 128) {
        name += char(c.unicode());
      } else if (c == u'-') {
        name += '-';
      }
    }
    const bool cff = f.raw.fontTable("glyf").isEmpty() && !f.raw.fontTable("CFF ").isEmpty();
    const int cidFont = Reserve(), descriptor = Reserve(), file = Reserve(), toUnicode = Reserve();

    out.clear();
    out += "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H/DescendantFonts[";
    AppendInt(out, cidFont);
    out += " 0 R]/ToUnicode ";
    AppendInt(out, toUnicode);
    out += " 0 R>>";
    ObjectLater(f.id, out);

    out.clear();
    out += cff ? "<</Type/Font/Subtype/CIDFontType0/BaseFont/"
               : "<</Type/Font/Subtype/CIDFontType2/BaseFont/";
    out += name;
    out += "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
    AppendInt(out, descriptor);
    out += " 0 R/DW 1000/W[";
    // Neighbouring glyphs share one list of widths. Glyphs 3, 4, 5 and 9 give "3[a b c]9[d]"; this
    // relies on `glyphs` being in rising order.
    for (size_t i = 0; i < glyphs.size();) {
      AppendInt(out, glyphs[i]);
      out += '[';
      size_t j = i;
      do {
        if (j > i) {
          out += ' ';
        }
        AppendNumber(out, advances[j].x() * scale, 3);
        ++j;
      } while (j < glyphs.size() && glyphs[j] == glyphs[j - 1] + 1);
      out += ']';
      i = j;
    }
    out += ']';
    if (!cff) {
      out += "/CIDToGIDMap/Identity";
    }
    out += ">>";
    ObjectLater(cidFont, out);

    const int ascent = Int16At(hhea, 4), descent = Int16At(hhea, 6);
    // The OS/2 table has a capital height only from version 2 on; before that the ascent stands in
    // for it.
    const int capHeight = Uint16At(os2, 0) >= 2 ? Int16At(os2, 88) : ascent;
    const double italicAngle =
        post.size() >= 8 ? double(int32_t((uint32_t(uint8_t(post[4])) << 24) |
                                          (uint32_t(uint8_t(post[5])) << 16) |
                                          (uint32_t(uint8_t(post[6])) << 8) | uint8_t(post[7]))) /
                               65536.0
                         : 0.0;
    out.clear();
    out += "<</Type/FontDescriptor/FontName/" + name + "/Flags ";
    // 4 marks the font as symbolic and 64 as italic, so a slanted face gets 68.
    AppendInt(out, 4 | (italicAngle != 0 ? 64 : 0));
    out += "/FontBBox[";
    for (int at : {36, 38, 40, 42}) {
      AppendNumber(out, Int16At(head, at) * scale, 0);
      out += at == 42 ? "]" : " ";
    }
    out += "/ItalicAngle ";
    AppendNumber(out, italicAngle, 2);
    out += "/Ascent ";
    AppendNumber(out, ascent * scale, 0);
    out += "/Descent ";
    AppendNumber(out, descent * scale, 0);
    out += "/CapHeight ";
    AppendNumber(out, capHeight * scale, 0);
    out += "/StemV 80";
    out += cff ? "/FontFile3 " : "/FontFile2 ";
    AppendInt(out, file);
    out += " 0 R>>";
    ObjectLater(descriptor, out);

    const QByteArray font = Subset(f, FontFileOf(f.raw));
    // An OpenType file with CFF outlines is declared by its subtype, while a TrueType file must
    // state its length before compression.
    QByteArray dictionary = cff ? QByteArray("/Subtype/OpenType") : QByteArray("/Length1 ");
    if (!cff) {
      AppendInt(dictionary, font.size());
    }
    StreamLater(file, dictionary, font);

    QByteArray map =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo"
        "<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n/CMapName/Adobe-Identity-UCS def\n"
        "/CMapType 2 def\n1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    std::vector<std::pair<quint32, char32_t>> mapped;
    for (quint32 g : glyphs) {
      // Glyphs with no known character are left out; they are drawn but cannot be extracted as
      // text.
      if (f.unicodes[g]) {
        mapped.emplace_back(g, f.unicodes[g]);
      }
    }
    // A bfchar block may hold at most 100 entries, so 250 glyphs go out as blocks of 100, 100 and
    // 50.
    for (size_t i = 0; i < mapped.size(); i += 100) {
      const size_t end = std::min(mapped.size(), i + 100);
      AppendInt(map, int64_t(end - i));
      map += " beginbfchar\n";
      for (size_t j = i; j < end; ++j) {
        char hex[24];
        const char32_t cp = mapped[j].second;
        // Characters above U+FFFF are written as a surrogate pair: U+1F600 leaves F600 after the
        // subtraction, which splits into D83D and DE00.
        if (cp > 0xffff) {
          std::snprintf(hex, sizeof hex, "<%04X><%04X%04X>\n", unsigned(mapped[j].first),
                        unsigned(0xD800 + ((cp - 0x10000) >> 10)),
                        unsigned(0xDC00 + ((cp - 0x10000) & 0x3ff)));
        } else {
          std::snprintf(hex, sizeof hex, "<%04X><%04X>\n", unsigned(mapped[j].first), unsigned(cp));
        }
        map += hex;
      }
      map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    StreamLater(toUnicode, QByteArray(), map);
  }

  void WritePage(const PageJob& job) {
    const Page& page = job.page;
    const double width = page.width * kPtPerMm, height = page.height * kPtPerMm;
    const QList<TextStyle>& styles = job.styles;
    const int pageNumber = job.pageNumber, pageCount = job.pageCount;
    Content c;
    c.ops.reserve(16384);
    for (const PageItem& item : page.items) {
      const double x = item.x * kPtPerMm, w = item.w * kPtPerMm;
      // `top` is the item's upper edge counted from the bottom of the page, so its lower edge is
      // top - h.
      const double top = height - item.y * kPtPerMm, h = item.h * kPtPerMm;
      switch (item.kind) {
        case ItemKind::Rect:
          // Paths may not be drawn inside a text block. A rectangle with neither fill nor border
          // leaves the block open, so the texts around it share it.
          if (qAlpha(item.color) || qAlpha(item.border)) {
            c.EndText();
          }
          if (qAlpha(item.color)) {
            c.Fill(item.color);
            c.Rect(x, top - h, w, h, " re f\n");
          }
          if (qAlpha(item.border)) {
            c.Stroke(item.border, item.lineWidth * kPtPerMm);
            c.Rect(x, top - h, w, h, " re S\n");
          }
          break;
        case ItemKind::Line:
          c.EndText();
          c.Stroke(item.color, item.lineWidth * kPtPerMm);
          AppendNumber(c.ops, x);
          c.ops += ' ';
          AppendNumber(c.ops, top);
          c.ops += " m ";
          AppendNumber(c.ops, x + w);
          c.ops += ' ';
          AppendNumber(c.ops, top - h);
          c.ops += " l S\n";
          break;
        case ItemKind::Image: {
          const int id = ImageObject(job, item.style);
          if (!id) {
            break;
          }
          c.EndText();
          if (std::find(c.images.begin(), c.images.end(), std::make_pair(item.style, id)) ==
              c.images.end()) {
            c.images.emplace_back(item.style, id);
          }
          // A PDF image fills a unit square, which the matrix scales to w by h at the lower left
          // corner. The q and Q around it undo the matrix for what follows.
          c.ops += "q ";
          AppendNumber(c.ops, w, 3);
          c.ops += " 0 0 ";
          AppendNumber(c.ops, h, 3);
          c.ops += ' ';
          AppendNumber(c.ops, x, 3);
          c.ops += ' ';
          AppendNumber(c.ops, top - h, 3);
          c.ops += " cm /I";
          AppendInt(c.ops, item.style);
          c.ops += " Do Q\n";
          break;
        }
        case ItemKind::Text:
          if (item.flags & kHidden) {
            break;
          }
          // The text becomes a form of its own, drawn here by reference and filled in by
          // FinishPages. The form is as large as the page, so the item keeps its coordinates.
          if ((item.flags & kPageVars) && pageCount < 0) {
            Deferred later;
            later.form = Reserve();
            later.pageNumber = pageNumber;
            later.width = width;
            later.height = height;
            // Style and item are copied because the job is gone by the time they are drawn.
            later.style = styles[item.style];
            later.item = item;
            c.EndText();
            c.ops += "/P";
            // The name is the position the form is about to take in `forms`, so this must come
            // before the push_back.
            AppendInt(c.ops, int64_t(c.forms.size()));
            c.ops += " Do\n";
            c.forms.push_back(later.form);
            deferred.push_back(std::move(later));
            break;
          }
          DrawText(c, styles[item.style], item, pageNumber, pageCount, height);
          break;
      }
    }
    c.EndText();

    const int pageId = Reserve(), contents = Reserve();
    // Moving the operators out is fine before Resources is called, which reads only the lists.
    StreamLater(contents, QByteArray(), std::move(c.ops));
    QByteArray object = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 ";
    AppendNumber(object, width);
    object += ' ';
    AppendNumber(object, height);
    object += "]/Resources";
    object += Resources(c);
    object += "/Contents ";
    AppendInt(object, contents);
    object += " 0 R>>";
    ObjectLater(pageId, std::move(object));
    // The pager runs jobs one at a time in the order given, so this list is in page order.
    pages.push_back(pageId);
  }

  // The texts that show the page count, and the fonts, once every page is known.
  void FinishPages(int pageCount) {
    // These texts come before the fonts because they can mark new glyphs, or even bring in a new
    // font.
    for (const Deferred& later : deferred) {
      Content c;
      DrawText(c, later.style, later.item, later.pageNumber, pageCount, later.height);
      c.EndText();
      QByteArray dictionary = "/Type/XObject/Subtype/Form/BBox[0 0 ";
      AppendNumber(dictionary, later.width);
      dictionary += ' ';
      AppendNumber(dictionary, later.height);
      dictionary += "]/Resources";
      dictionary += Resources(c);
      StreamLater(later.form, dictionary, c.ops);
    }
    deferred.clear();
    for (const auto& font : pdfFonts) {
      WriteFont(*font);
    }
    // Fonts go on the thread that used them.
    byMetrics.clear();
    byFace.clear();
    pdfFonts.clear();
    fonts.reset();
  }
};

// QSaveFile writes to a temporary file, so whatever is at `path` stays as it was until Finish
// commits.
PdfWriter::PdfWriter(const QString& path) : d_(std::make_unique<Impl>()) {
  d_->path = path;
  d_->file.setFileName(path);
  if (!d_->file.open(QIODevice::WriteOnly)) {
    d_->Failed(d_->file.errorString());
  }
  d_->offsets.resize(3);  // the free list head, the catalogue, the page tree
  d_->out.reserve(kFlushAt + (kFlushAt >> 2));
  // The comment line of bytes above 127 tells transfer programs that the file is binary.
  d_->out += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
}

// Without a Finish, waiting pages are dropped and QSaveFile discards what was written.
PdfWriter::~PdfWriter() = default;

int PdfWriter::PageCount() const { return d_->pageCount; }

// Copies what the page needs and returns before it is converted, so the report may go on changing.
// It blocks while eight pages wait, and raises an error left by an earlier page. A negative
// `pageCount` means that the total is not known yet.
void PdfWriter::AddPage(const PreparedReport& report, Page page, int pageCount) {
  Impl& d = *d_;
  auto job = std::make_shared<PageJob>();
  job->page = std::move(page);
  job->styles = report.Styles();
  for (const PageItem& item : job->page.items) {
    if (item.kind == ItemKind::Image && !job->images.contains(item.style)) {
      job->images.insert(item.style, report.Image(item.style));
    }
  }
  job->pageNumber = ++d.pageCount;
  job->pageCount = pageCount;
  // The job is held by pointer so that copying the task does not copy the page.
  d.pager.Submit([&d, job] { d.WritePage(*job); });
}

void PdfWriter::Finish(const QString& title) {
  Impl& d = *d_;
  const int pageCount = d.pageCount;
  d.pager.Submit([&d, pageCount] { d.FinishPages(pageCount); });
  // The order matters: the pager feeds the writer, so the writer can only be known to be done once
  // the pager is idle.
  d.pager.Wait();
  d.writer.Wait();
  // Both are idle: the rest is written here.
  d.BeginObject(Impl::kPages);
  d.out += "<</Type/Pages/Count ";
  AppendInt(d.out, pageCount);
  d.out += "/Kids[";
  for (size_t i = 0; i < d.pages.size(); ++i) {
    if (i) {
      d.out += ' ';
    }
    AppendInt(d.out, d.pages[i]);
    d.out += " 0 R";
    // The list of pages may be long; flushing inside it is harmless because the object's offset is
    // already recorded.
    d.Flush(false);
  }
  d.out += "]>>";
  d.EndObject();

  const int info = d.Reserve();
  d.BeginObject(info);
  d.out += "<</Title";
  d.out += TextString(title);
  d.out += "/Creator(Orvane)/Producer(Orvane)/CreationDate(D:";
  d.out += QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
  d.out += "Z)>>";
  d.EndObject();

  d.BeginObject(Impl::kCatalog);
  d.out += "<</Type/Catalog/Pages 2 0 R>>";
  d.EndObject();

  // `nextId` is one past the highest number given out, which is also the size the trailer must
  // state. Numbers reserved but not written keep offset 0.
  d.offsets.resize(size_t(d.nextId.load()));
  const uint64_t xref = d.written + uint64_t(d.out.size());
  d.out += "xref\n0 ";
  AppendInt(d.out, int64_t(d.offsets.size()));
  d.out += "\n0000000000 65535 f \n";
  for (size_t id = 1; id < d.offsets.size(); ++id) {
    char entry[32];
    // No object can start at 0, since the header takes the first 15 bytes, so 0 can mark an unused
    // number.
    if (d.offsets[id]) {
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                    static_cast<unsigned long long>(d.offsets[id]));
    } else {
      std::snprintf(entry, sizeof entry, "0000000000 65535 f \n");
    }
    // Readers find an entry by multiplying, so each must be exactly 20 bytes: ten digits, a space,
    // five digits, a space, the letter, a space and the line feed.
    d.out.append(entry, 20);
    d.Flush(false);
  }
  d.out += "trailer\n<</Size ";
  AppendInt(d.out, int64_t(d.offsets.size()));
  d.out += "/Root 1 0 R/Info ";
  AppendInt(d.out, info);
  d.out += " 0 R>>\nstartxref\n";
  AppendInt(d.out, int64_t(xref));
  d.out += "\n%%EOF\n";
  d.Flush(true);
  // Only now does the finished file appear under its real name.
  if (!d.file.commit()) {
    d.Failed(d.file.errorString());
  }
}

}  // namespace orvane::reporting
