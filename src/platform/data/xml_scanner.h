#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// A forward reader of XML for the data packets, private to the dataset. It goes from tag to tag
// over the document's own bytes and decodes the attributes of a start tag where they stand, so
// that a packet is read without a tree of nodes and without a copy of its values.
namespace orvane::data::detail {

// A document that is not well-formed: what is wrong and where (a byte offset).
struct XmlSyntaxError {
  const char* what;
  size_t offset;
};

class XmlScanner {
 public:
  struct Attribute {
    std::string_view name;
    char* value;  // references and line ends resolved, ended by a NUL
    size_t length;
    bool ascii;  // every byte of the value below 0x80
  };
  enum class Token { Start, End, Eof };

  // UTF-8 text that the scanner may change; data[size] must be a NUL (as after a QByteArray's).
  XmlScanner(char* data, size_t size);

  // The next start or end tag; an empty-element tag gives both. Text, comments, CDATA,
  // processing instructions and the document type are passed over. With decode false the
  // attributes of a start tag are only checked and the bytes stay as they were, so that the
  // scanner may come back over them (see Mark). Raises XmlSyntaxError; at the end of the document
  // also when it holds no element.
  Token Next(bool decode = true);
  // The element of the last token.
  std::string_view Name() const { return name_; }
  // Of the last start tag, when it was decoded.
  const std::vector<Attribute>& Attributes() const { return attributes_; }
  // Elements open: 1 within the root (after its start tag), 0 after its end tag.
  size_t Depth() const { return open_.size(); }
  // Passes over what the element of the last start tag holds, up to and with its end tag.
  void SkipContent();

  // A place to come back to, taken right after a start tag; what lies behind it must be scanned
  // with decode false until then.
  struct Mark {
    const char* at;
    std::vector<std::string_view> open;
    bool pendingEnd;
  };
  Mark Here() const { return {at_, open_, pendingEnd_}; }
  void Return(const Mark& mark);

 private:
  [[noreturn]] void Fail(const char* what, const char* at) const;
  void StartTag(bool decode);
  void EndTag();
  char* Resolve(char* r, char quote, Attribute* attribute);
  void PassOver(const char* from, std::string_view until, const char* what);
  void DocumentType();

  char* begin_;
  char* end_;
  char* at_;
  std::string_view name_;
  std::vector<Attribute> attributes_;
  std::vector<std::string_view> open_;
  bool pendingEnd_ = false;  // the last start tag was an empty-element tag
  bool sawElement_ = false;
};

}  // namespace orvane::data::detail
