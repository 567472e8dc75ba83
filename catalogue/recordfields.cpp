#include "catalogue/recordfields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "catalogue/jsonstore.h"

namespace trillora {

using nlohmann::json;

const Field* RecordFields::find(std::string_view key) const {
  for (const auto& [k, f] : fields)
    if (k == key) return &f;
  return nullptr;
}

Field& RecordFields::set(std::string key) {
  for (auto& [k, f] : fields)
    if (k == key) return f = Field{};
  return fields.emplace_back(std::move(key), Field{}).second;
}

namespace {

bool isKnown(KnownKeys known, std::string_view key) {
  return std::find(known.begin(), known.end(), key) != known.end();
}

FieldScalar scalarOf(const json& v) {
  FieldScalar s;
  if (v.is_string()) {
    s.kind = FieldScalar::Kind::Text;
    s.text = v.get<std::string>();
  } else if (v.is_null()) {
    s.kind = FieldScalar::Kind::Null;
  } else if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      s.kind = FieldScalar::Kind::Whole;
      s.whole = static_cast<std::int64_t>(u);
    }
  } else if (v.is_number_integer()) {
    s.kind = FieldScalar::Kind::Whole;
    s.whole = v.get<std::int64_t>();
  }
  return s;
}

// Builds the JSON value of a field this version does not know, from the
// SAX events between its key and the end of its value.
class ValueCapture {
 public:
  bool active() const { return active_; }
  // The value starts: a scalar ends it at once, a container opens it.
  void begin(json& target) {
    target_ = &target;
    active_ = true;
    open_.clear();
  }
  void key(const std::string& k) { key_ = k; }
  void scalar(json v) {
    place(std::move(v));
    if (open_.empty()) active_ = false;
  }
  void open(json container) { open_.push_back(&place(std::move(container))); }
  void close() {
    open_.pop_back();
    if (open_.empty()) active_ = false;
  }

 private:
  json& place(json v) {
    if (open_.empty()) return *target_ = std::move(v);
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return parent.back();
    }
    return parent[key_] = std::move(v);
  }

  json* target_ = nullptr;
  std::vector<json*> open_;  // the containers being filled, innermost last
  std::string key_;
  bool active_ = false;
};

// SAX events of a list file turned into one RecordFields per element. Depth
// 1 is inside the list, 2 inside a record, 3 inside a field's list; whatever
// nests deeper under a known key is skipped and counts as Other, while an
// unknown key's value is captured whole. Past the store's nesting limit the
// text is unreadable, as it is for a decoded file.
class RecordListReader : public nlohmann::json_sax<json> {
 public:
  RecordListReader(KnownKeys known, const ListElement& element) : known_(known), element_(element) {}
  bool isList() const { return isList_; }

  bool null() override { return scalar({FieldScalar::Kind::Null, {}, 0}, nullptr); }
  bool boolean(bool v) override { return scalar({}, v); }
  bool number_integer(number_integer_t v) override { return scalar({FieldScalar::Kind::Whole, {}, v}, v); }
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return scalar({}, v);
    return scalar({FieldScalar::Kind::Whole, {}, static_cast<std::int64_t>(v)}, v);
  }
  bool number_float(number_float_t v, const string_t&) override { return scalar({}, v); }
  // Copied, not moved: the lexer keeps its buffer for the next token.
  bool string(string_t& v) override { return scalar({FieldScalar::Kind::Text, v, 0}, v); }
  bool binary(binary_t&) override { return scalar({}, nullptr); }

  bool start_object(std::size_t) override {
    if (++depth_ > kMaxJsonDepth) return false;
    if (capture_.active()) {
      capture_.open(json::object());
      return true;
    }
    if (skipFrom_) return true;
    switch (depth_) {
      case 1: return false;  // an object, not a list: the file has the wrong shape
      case 2: record_ = RecordFields{}; return true;
      case 3:
        if (beginCapture()) {
          capture_.open(json::object());
          return true;
        }
        record_.set(key_);  // a known field holding an object
        break;
      default: currentList().emplace_back(); break;  // a list item that is an object
    }
    skipFrom_ = depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (capture_.active()) capture_.key(k);
    else if (!skipFrom_ && depth_ == 2) key_ = k;
    return true;
  }
  bool end_object() override {
    if (capture_.active()) capture_.close();
    else if (skipFrom_ == depth_) skipFrom_ = 0;
    else if (!skipFrom_ && depth_ == 2) element_(&record_);
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (++depth_ > kMaxJsonDepth) return false;
    if (capture_.active()) {
      capture_.open(json::array());
      return true;
    }
    if (skipFrom_) return true;
    switch (depth_) {
      case 1: isList_ = true; return true;
      case 2: element_(nullptr); break;  // an element that is a list
      case 3:
        if (beginCapture()) {
          capture_.open(json::array());
          return true;
        }
        list_ = &record_.set(key_);
        list_->list = true;
        return true;
      default: currentList().emplace_back(); break;
    }
    skipFrom_ = depth_;
    return true;
  }
  bool end_array() override {
    if (capture_.active()) capture_.close();
    else if (skipFrom_ == depth_) skipFrom_ = 0;
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The field whose list is open; no field is added while it is.
  std::vector<FieldScalar>& currentList() { return list_->items; }

  // At a record's value: an unknown key's value is captured into `extra`.
  bool beginCapture() {
    if (isKnown(known_, key_)) return false;
    if (!record_.extra.is_object()) record_.extra = json::object();
    capture_.begin(record_.extra[key_]);
    return true;
  }

  // `raw` becomes a JSON value only when an unknown key's value is captured.
  template <class Raw>
  bool scalar(FieldScalar s, const Raw& raw) {
    if (capture_.active()) {
      capture_.scalar(json(raw));
      return true;
    }
    if (skipFrom_) return true;
    switch (depth_) {
      case 0: return false;  // a bare value, not a list
      case 1: element_(nullptr); return true;
      case 2:
        if (beginCapture()) capture_.scalar(json(raw));
        else record_.set(key_).scalar = std::move(s);
        return true;
      default: currentList().push_back(std::move(s)); return true;
    }
  }

  KnownKeys known_;
  const ListElement& element_;
  RecordFields record_;
  Field* list_ = nullptr;
  ValueCapture capture_;
  std::string key_;
  int depth_ = 0;
  int skipFrom_ = 0;
  bool isList_ = false;
};

// The length of the well-formed UTF-8 sequence at text[i], or 0 (RFC 3629:
// no overlong forms, no surrogates, nothing past U+10FFFF).
std::size_t utf8SequenceAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) n = 2;
  else if (b == 0xE0) n = 3, lo = 0xA0;
  else if (b == 0xED) n = 3, hi = 0x9F;
  else if (b >= 0xE1 && b <= 0xEF) n = 3;
  else if (b == 0xF0) n = 4, lo = 0x90;
  else if (b == 0xF4) n = 4, hi = 0x8F;
  else if (b >= 0xF1 && b <= 0xF3) n = 4;
  else return 0;
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

RecordFields fieldsOf(const json& object, KnownKeys known) {
  RecordFields r;
  if (!object.is_object()) return r;
  r.fields.reserve(object.size());
  for (const auto& [key, value] : object.items()) {
    if (!isKnown(known, key)) {
      if (!r.extra.is_object()) r.extra = json::object();
      r.extra[key] = value;
      continue;
    }
    Field& f = r.set(key);
    if (value.is_array()) {
      f.list = true;
      f.items.reserve(value.size());
      for (const auto& item : value) f.items.push_back(scalarOf(item));
    } else {
      f.scalar = scalarOf(value);
    }
  }
  return r;
}

namespace {

// The plain JSON our own saves write: arrays, objects, strings of printable
// ASCII without escapes, and whole numbers of at most 18 digits, with the
// usual white space. Such a text is read here a byte at a time into the same
// SAX calls the JSON library would make, several times faster than its
// general lexer; any other text (escapes, other characters, other numbers,
// true, false, null, a syntax error) is left to the library whole.
// `sax` null: only whether the text is plain JSON.
class PlainJsonReader {
 public:
  explicit PlainJsonReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool read(nlohmann::json_sax<json>* sax) {
    sax_ = sax;
    std::vector<char> open;  // the containers open, innermost last
    bool valueDue = true;    // at the start, after a colon or a comma, in a container just opened
    skipSpace();
    for (;;) {
      if (valueDue) {
        if (p_ == end_) return false;
        const char c = *p_;
        if (c == '[' || c == '{') {
          // Deeper than any file of ours: the library's reader refuses it.
          if (open.size() >= std::size_t(kMaxJsonDepth)) return false;
          ++p_;
          if (sax_ && !(c == '[' ? sax_->start_array(std::size_t(-1)) : sax_->start_object(std::size_t(-1))))
            return false;
          skipSpace();
          if (p_ != end_ && *p_ == (c == '[' ? ']' : '}')) {
            ++p_;
            if (sax_ && !(c == '[' ? sax_->end_array() : sax_->end_object())) return false;
            valueDue = false;
          } else {
            open.push_back(c);
            if (c == '{' && !key()) return false;
          }
          continue;
        }
        if (c == '"') {
          if (!plainString(text_) || (sax_ && !sax_->string(text_))) return false;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
          if (!number()) return false;
        } else {
          return false;
        }
        valueDue = false;
      }
      if (open.empty()) break;
      skipSpace();
      if (p_ == end_) return false;
      const bool object = open.back() == '{';
      if (*p_ == (object ? '}' : ']')) {
        ++p_;
        open.pop_back();
        if (sax_ && !(object ? sax_->end_object() : sax_->end_array())) return false;
        continue;
      }
      if (*p_ != ',') return false;
      ++p_;
      skipSpace();
      if (object && !key()) return false;
      valueDue = true;
    }
    skipSpace();
    return p_ == end_;
  }

 private:
  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  // A string's bytes; false when it is not plain.
  bool plainString(std::string& out) {
    if (p_ == end_ || *p_ != '"') return false;
    const char* from = ++p_;
    while (p_ != end_ && *p_ != '"') {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c < 0x20 || c > 0x7e || c == '\\') return false;
      ++p_;
    }
    if (p_ == end_) return false;
    if (sax_) out.assign(from, p_);
    ++p_;
    return true;
  }
  // A key and its colon, at the start of an object's member.
  bool key() {
    if (!plainString(text_)) return false;
    skipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    skipSpace();
    return !sax_ || sax_->key(text_);
  }
  bool number() {
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    const char* digits = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    const std::ptrdiff_t n = p_ - digits;
    if (n == 0 || n > 18 || (digits[0] == '0' && n > 1)) return false;
    if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
    std::int64_t v = 0;
    for (const char* d = digits; d != p_; ++d) v = v * 10 + (*d - '0');
    if (!sax_) return true;
    // As the library: a negative number is an integer, any other unsigned.
    return negative ? sax_->number_integer(-v) : sax_->number_unsigned(static_cast<std::uint64_t>(v));
  }

  const char* p_;
  const char* end_;
  nlohmann::json_sax<json>* sax_ = nullptr;
  std::string text_;
};

}  // namespace

bool readRecordList(std::string_view text, KnownKeys known, const ListElement& element) {
  // As parseJsonText: a NUL byte makes the text unreadable, not shorter.
  if (text.find('\0') != std::string_view::npos) return false;
  RecordListReader reader(known, element);
  // Our own saves are plain JSON: read at once when the text is (checked
  // whole first, so a text that is not never half reaches the reader).
  if (PlainJsonReader(text).read(nullptr)) return PlainJsonReader(text).read(&reader) && reader.isList();
  const bool parsed = json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                                      /*strict=*/true);
  return parsed && reader.isList();
}

std::optional<std::string> withIllFormedUtf8Replaced(std::string_view text) {
  std::optional<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    // ASCII, eight bytes at a time: the files are almost all of it.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::uint64_t word;
    if (i + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if (!(word & kHighBits)) {
        i += sizeof word;
        continue;
      }
    }
    const std::size_t n = utf8SequenceAt(text, i);
    if (n) {
      i += n;
      continue;
    }
    if (!out) out.emplace(text);
    (*out)[i++] = '\x7f';
  }
  return out;
}

}  // namespace trillora
