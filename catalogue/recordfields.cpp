#include "catalogue/recordfields.h"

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

FieldScalar scalarOf(const json& v) {
  FieldScalar s;
  if (v.is_string()) {
    s.kind = FieldScalar::Kind::Text;
    s.text = v.get<std::string>();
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

// SAX events of a list file turned into one RecordFields per element. Depth
// 1 is inside the list, 2 inside a record, 3 inside a field's list; whatever
// nests deeper is skipped and counts as Other. Past the store's nesting limit
// the text is unreadable, as it is for a decoded file.
class RecordListReader : public nlohmann::json_sax<json> {
 public:
  explicit RecordListReader(const ListElement& element) : element_(element) {}
  bool isList() const { return isList_; }

  bool null() override { return scalar({}); }
  bool boolean(bool) override { return scalar({}); }
  bool number_integer(number_integer_t v) override {
    return scalar({FieldScalar::Kind::Whole, {}, v});
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return scalar({});
    return scalar({FieldScalar::Kind::Whole, {}, static_cast<std::int64_t>(v)});
  }
  bool number_float(number_float_t, const string_t&) override { return scalar({}); }
  // Copied, not moved: the lexer keeps its buffer for the next token.
  bool string(string_t& v) override { return scalar({FieldScalar::Kind::Text, v, 0}); }
  bool binary(binary_t&) override { return scalar({}); }

  bool start_object(std::size_t) override {
    if (++depth_ > kMaxJsonDepth) return false;
    if (skipFrom_) return true;
    switch (depth_) {
      case 1: return false;  // an object, not a list: the file has the wrong shape
      case 2: record_ = RecordFields{}; return true;
      case 3: record_.set(key_); break;            // a field holding an object
      default: currentList().emplace_back(); break;  // a list item that is an object
    }
    skipFrom_ = depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (!skipFrom_ && depth_ == 2) key_ = k;
    return true;
  }
  bool end_object() override {
    if (skipFrom_ == depth_) skipFrom_ = 0;
    else if (!skipFrom_ && depth_ == 2) element_(&record_);
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (++depth_ > kMaxJsonDepth) return false;
    if (skipFrom_) return true;
    switch (depth_) {
      case 1: isList_ = true; return true;
      case 2: element_(nullptr); break;  // an element that is a list
      case 3:
        list_ = &record_.set(key_);
        list_->list = true;
        return true;
      default: currentList().emplace_back(); break;
    }
    skipFrom_ = depth_;
    return true;
  }
  bool end_array() override {
    if (skipFrom_ == depth_) skipFrom_ = 0;
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The field whose list is open; no field is added while it is.
  std::vector<FieldScalar>& currentList() { return list_->items; }

  bool scalar(FieldScalar s) {
    if (skipFrom_) return true;
    switch (depth_) {
      case 0: return false;  // a bare value, not a list
      case 1: element_(nullptr); return true;
      case 2: record_.set(key_).scalar = std::move(s); return true;
      default: currentList().push_back(std::move(s)); return true;
    }
  }

  const ListElement& element_;
  RecordFields record_;
  Field* list_ = nullptr;
  std::string key_;
  int depth_ = 0;
  int skipFrom_ = 0;
  bool isList_ = false;
};

}  // namespace

RecordFields fieldsOf(const json& object) {
  RecordFields r;
  if (!object.is_object()) return r;
  r.fields.reserve(object.size());
  for (const auto& [key, value] : object.items()) {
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

bool readRecordList(std::string_view text, const ListElement& element) {
  // As parseJsonText: a NUL byte makes the text unreadable, not shorter.
  if (text.find('\0') != std::string_view::npos) return false;
  RecordListReader reader(element);
  const bool parsed = json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                                      /*strict=*/true);
  return parsed && reader.isList();
}

}  // namespace trillora
