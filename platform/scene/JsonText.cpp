#include "JsonText.h"

#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "SceneLoader.h"

namespace scene {

namespace {

class Scanner {
 public:
  Scanner(std::string_view text, const std::string& source) : text_(text), source_(source) {}

  void Run() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      switch (c) {
        case '{':
        case '[': Open(c == '{'); break;
        case '}':
        case ']':
          if (!levels_.empty()) {
            keys_.resize(levels_.back().firstKey);
            levels_.pop_back();
          }
          Advance();
          break;
        case ',':
          if (!levels_.empty() && levels_.back().object) levels_.back().expectKey = true;
          Advance();
          break;
        case '"': String(); break;
        default:
          if (c == '-' || (c >= '0' && c <= '9'))
            Number();
          else
            Advance();
      }
    }
  }

 private:
  // The keys of every open object sit in one list, each object's after its parent's, so that
  // a scan allocates nothing once the list has grown; an object with many keys also gets a
  // hash set, to keep the check for a key written twice linear.
  struct Level {
    bool object;
    bool expectKey;
    size_t firstKey;  // in keys_
    std::unique_ptr<std::unordered_set<std::string_view>> many;
  };
  static constexpr size_t SCAN_LIMIT = 16;

  [[noreturn]] void Fail(size_t line, size_t column, const std::string& what) const {
    throw SceneError(fmt::format("{}: line {}, column {}: {}", source_, line, column, what));
  }

  void Advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      lineStart_ = pos_ + 1;
    }
    ++pos_;
  }
  size_t Column() const { return pos_ - lineStart_ + 1; }

  void Open(bool object) {
    if (levels_.size() >= static_cast<size_t>(MAX_JSON_NESTING))
      Fail(line_, Column(), fmt::format("arrays and objects nested deeper than {} levels", MAX_JSON_NESTING));
    levels_.push_back({object, object, keys_.size(), nullptr});
    Advance();
  }

  void String() {
    size_t line = line_, column = Column(), start = pos_;
    bool escaped = false;
    Advance();
    while (pos_ < text_.size() && text_[pos_] != '"') {
      if (text_[pos_] == '\\') {
        escaped = true;
        Advance();
        if (pos_ >= text_.size()) break;
      }
      Advance();
    }
    if (pos_ < text_.size()) Advance();  // the closing quote
    if (levels_.empty() || !levels_.back().object || !levels_.back().expectKey) return;
    Level& level = levels_.back();
    level.expectKey = false;
    std::string_view raw = text_.substr(start, pos_ - start);
    std::string_view key;
    if (!escaped) {
      key = raw.size() >= 2 ? raw.substr(1, raw.size() - 2) : std::string_view();
    } else {
      auto parsed = nlohmann::json::parse(raw, nullptr, false);
      if (!parsed.is_string()) return;  // malformed: the parser says where
      key = unescaped_.emplace_back(parsed.get<std::string>());
    }
    if (!AddKey(level, key)) Fail(line, column, fmt::format("key \"{}\" written twice in one object", key));
  }

  // False when the object already has the key.
  bool AddKey(Level& level, std::string_view key) {
    if (level.many) {
      if (!level.many->insert(key).second) return false;
    } else {
      for (size_t i = level.firstKey; i < keys_.size(); ++i)
        if (keys_[i] == key) return false;
      if (keys_.size() - level.firstKey == SCAN_LIMIT) {
        auto first = keys_.begin() + static_cast<ptrdiff_t>(level.firstKey);
        level.many = std::make_unique<std::unordered_set<std::string_view>>(first, keys_.end());
        level.many->insert(key);
      }
    }
    keys_.push_back(key);
    return true;
  }

  void Number() {
    size_t column = Column(), start = pos_;
    while (pos_ < text_.size() && std::string_view("0123456789+-.eE").find(text_[pos_]) != std::string_view::npos)
      Advance();
    std::string_view digits = text_.substr(start, pos_ - start);
    // Without an exponent, a number needs more than 308 digits to pass the largest double.
    if (digits.size() <= 308 && digits.find_first_of("eE") == std::string_view::npos) return;
    std::string token(digits);
    if (std::isinf(std::strtod(token.c_str(), nullptr)))
      Fail(line_, column, fmt::format("the number {} is beyond the range of a double", token));
  }

  std::string_view text_;
  const std::string& source_;
  size_t pos_ = 0, line_ = 1, lineStart_ = 0;
  std::vector<Level> levels_;
  std::vector<std::string_view> keys_;  // of the open objects
  std::deque<std::string> unescaped_;   // keys written with escapes, as keys_ sees them
};

// Builds the document as the library's own parser does, and stops at what the scanner refuses
// (nesting too deep, a key written twice, a number beyond a double), so that a valid text is
// read in one pass; the scanner then runs only to say where the fault is.
class Builder {
 public:
  explicit Builder(nlohmann::json& root) : root_(root) {}
  bool Refused() const { return refused_; }

  bool null() { return Put(nullptr); }
  bool boolean(bool v) { return Put(v); }
  bool number_integer(nlohmann::json::number_integer_t v) { return Put(v); }
  bool number_unsigned(nlohmann::json::number_unsigned_t v) { return Put(v); }
  bool number_float(nlohmann::json::number_float_t v, const std::string&) { return Put(v); }
  bool string(std::string& v) { return Put(std::move(v)); }
  bool binary(nlohmann::json::binary_t& v) { return Put(nlohmann::json::binary(std::move(v))); }
  bool start_object(size_t) { return Open(nlohmann::json::value_t::object); }
  bool key(std::string& k) {
    auto [it, added] = open_.back()->get_ref<nlohmann::json::object_t&>().try_emplace(std::move(k));
    slot_ = &it->second;
    return Accept(added);
  }
  bool end_object() { return Close(); }
  bool start_array(size_t) { return Open(nlohmann::json::value_t::array); }
  bool end_array() { return Close(); }
  template <class Exception>
  bool parse_error(size_t, const std::string&, const Exception& ex) {
    throw ex;
  }

 private:
  bool Accept(bool ok) {
    refused_ = refused_ || !ok;
    return ok;
  }
  template <class V>
  bool Put(V&& v) {
    Place(nlohmann::json(std::forward<V>(v)));
    return true;
  }
  nlohmann::json* Place(nlohmann::json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    if (open_.back()->is_array()) return &open_.back()->get_ref<nlohmann::json::array_t&>().emplace_back(std::move(v));
    *slot_ = std::move(v);
    return slot_;
  }
  bool Open(nlohmann::json::value_t type) {
    if (!Accept(open_.size() < static_cast<size_t>(MAX_JSON_NESTING))) return false;
    open_.push_back(Place(nlohmann::json(type)));
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }

  nlohmann::json& root_;
  std::vector<nlohmann::json*> open_;  // the arrays and objects being read, outermost first
  nlohmann::json* slot_ = nullptr;     // the member whose key was read last
  bool refused_ = false;
};

}  // namespace

void CheckJsonText(std::string_view text, const std::string& source) { Scanner(text, source).Run(); }

nlohmann::json ParseSceneText(std::string_view text, const std::string& source) {
  nlohmann::json data;
  Builder builder(data);
  try {
    nlohmann::json::sax_parse(text, &builder);
  } catch (const nlohmann::json::exception& e) {
    CheckJsonText(text, source);  // its faults come first, wherever they are
    throw SceneError(fmt::format("{}: malformed JSON: {}", source, e.what()));
  }
  if (builder.Refused()) {
    CheckJsonText(text, source);
    throw SceneError(fmt::format("{}: refused JSON", source));  // the scanner has said where
  }
  return data;
}

}  // namespace scene
