// The game-layer manual's example scenes: each ```json block is a whole scene, played by the
// runner; the ```text block after it is its transcript, where a line "..." stands for lines left out.
#include <gtest/gtest.h>

#include "support/ScratchDir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testing_support::ReadFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// One scene and the output it must produce; an empty transcript means that no text block has
// followed the scene yet.
struct Example {
  std::string heading;  // the section it belongs to
  std::string scene;
  std::vector<std::string> transcript;
};

// Walks the document line by line, with `in` telling whether a fence is open. Fenced lines are
// never tested for headings, so a "#" inside a block leaves the heading alone. A block is stored
// only when its closing fence is met.
std::vector<Example> Examples(const std::string& doc) {
  std::vector<Example> out;
  std::string heading, fence;
  std::string block;
  bool in = false;
  for (const std::string& l : Lines(doc)) {
    if (in) {
      if (l == "```") {
        in = false;
        // A json block starts a new example; a text block goes to the latest example, and only
        // while that one has no transcript, so further text blocks and those before the first
        // scene are ignored.
        if (fence == "json")
          out.push_back({heading, block, {}});
        else if (fence == "text" && !out.empty() && out.back().transcript.empty())
          out.back().transcript = Lines(block);
      } else {
        block += l + "\n";
      }
    } else if (l.rfind("```", 0) == 0) {
      in = true;
      // The rest of the opening line is the block's kind: "```json" gives "json".
      fence = l.substr(3);
      block.clear();
    } else if (l.rfind("#", 0) == 0) {
      heading = l;
    }
  }
  return out;
}

// The expected lines appear in order; "..." allows any lines in between, else they are adjacent.
std::string Mismatch(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  // Index of the first actual line not yet matched. With actual a, b, c, d and expected a, "...",
  // d it goes to 1, skips b and c under the gap, matches at 3 and ends at 4, the full size.
  size_t a = 0;
  bool gap = false;
  for (const auto& e : expected) {
    if (e == "...") {
      gap = true;
      continue;
    }
    // Kept for the message, since a failed search after a gap runs `a` to the end. After a gap the
    // first equal line is taken and later ones are not tried.
    size_t from = a;
    while (a < actual.size() && actual[a] != e && gap) ++a;
    if (a >= actual.size() || actual[a] != e)
      return "expected, after line " + std::to_string(from) + ": " + e +
             (from < actual.size() ? "\n  found: " + actual[from] : "\n  found the end");
    ++a;
    gap = false;
  }
  // A closing "..." leaves the gap open and so accepts whatever remains.
  return gap || a == actual.size() ? "" : "more lines follow: " + actual[a];
}

TEST(GameLayerManual, EveryExampleScenePlaysAsShown) {
  std::string doc = ReadFile(fs::path(SCENES_DIR) / ".." / "docs" / "game-layer.md");
  std::vector<Example> examples = Examples(doc);
  // Without this, a document in which no scene is recognized would pass with nothing played.
  ASSERT_FALSE(examples.empty());
  testing_support::ScratchDir scratch("manual");
  const fs::path& dir = scratch.Path();
  int n = 0;
  for (const Example& ex : examples) {
    SCOPED_TRACE(ex.heading);
    ASSERT_FALSE(ex.transcript.empty()) << "an example scene without its transcript";
    // The number gives each example its own scene and store file, so no stored data passes from
    // one to the next; the captured output files are overwritten each time.
    fs::path scene = dir / ("example" + std::to_string(++n) + ".json"), out = dir / "out.txt", err = dir / "err.txt";
    // The temporary stream closes at the end of this statement, so the scene is fully written
    // before the runner reads it.
    std::ofstream(scene, std::ios::binary) << ex.scene;
    std::string cmd = std::string("'") + PLAY_EXE + "' '" + scene.string() + "' --out '" + (dir / "run").string() +
                      "' --store '" + (dir / ("store" + std::to_string(n) + ".db")).string() + "' >'" +
                      out.string() + "' 2>'" + err.string() + "'";
    int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadFile(err);
    EXPECT_EQ(Mismatch(Lines(ReadFile(out)), ex.transcript), "");
  }
}

}  // namespace
