#include "JsonText.h"

#include <cmath>
#include <cstdlib>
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
          if (!levels_.empty()) levels_.pop_back();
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
  struct Level {
    bool object;
    bool expectKey;
    std::unordered_set<std::string> keys;
  };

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
    levels_.push_back({object, object, {}});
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
    std::string key;
    if (!escaped) {
      key = raw.size() >= 2 ? std::string(raw.substr(1, raw.size() - 2)) : std::string();
    } else {
      auto parsed = nlohmann::json::parse(raw, nullptr, false);
      if (!parsed.is_string()) return;  // malformed: the parser says where
      key = parsed.get<std::string>();
    }
    if (!level.keys.insert(key).second) Fail(line, column, fmt::format("key \"{}\" written twice in one object", key));
  }

  void Number() {
    size_t column = Column(), start = pos_;
    while (pos_ < text_.size() && std::string_view("0123456789+-.eE").find(text_[pos_]) != std::string_view::npos)
      Advance();
    std::string token(text_.substr(start, pos_ - start));
    if (std::isinf(std::strtod(token.c_str(), nullptr)))
      Fail(line_, column, fmt::format("the number {} is beyond the range of a double", token));
  }

  std::string_view text_;
  const std::string& source_;
  size_t pos_ = 0, line_ = 1, lineStart_ = 0;
  std::vector<Level> levels_;
};

}  // namespace

void CheckJsonText(std::string_view text, const std::string& source) { Scanner(text, source).Run(); }

}  // namespace scene
