// play --types: every type of the game's layer with its description, every field with its
// default, editor marks and tooltip, in the form the scene-format document shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GameTypes.h"
#include "engine/Registry.h"

namespace {

// Runs the real program and splits its standard output into lines. If the pipe cannot be opened
// the list is empty, which the tests then report as missing lines or types.
std::vector<std::string> ListedLines() {
  std::vector<std::string> lines;
  FILE* p = ::popen((std::string("'") + PLAY_EXE + "' --types").c_str(), "r");
  if (!p) return lines;
  std::string all;
  char buf[4096];
  // Gathers the whole output before splitting, because a line may straddle two reads.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
  ::pclose(p);
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The listing's lines of each type, from its header to the next header.
std::map<std::string, std::vector<std::string>> ByType(const std::vector<std::string>& lines) {
  // A map keeps its elements in place as others are added, so `current` stays valid across
  // insertions.
  std::map<std::string, std::vector<std::string>> types;
  std::vector<std::string>* current = nullptr;
  for (const auto& l : lines) {
    // A header is a non-empty line that does not start with a space, and its first word is the
    // key: "CameraPinchZoomAdvance (action) ..." is filed under "CameraPinchZoomAdvance". Indented
    // and blank lines join the current type; those before the first header are dropped.
    if (!l.empty() && l[0] != ' ') current = &types[l.substr(0, l.find(' '))];
    if (current) current->push_back(l);
  }
  return types;
}

TEST(TypesListing, ShowsEachKindOfMarkAtAGlance) {
  std::vector<std::string> lines = ListedLines();
  // Compares whole lines, so indentation and the double spaces between marks count too.
  auto has = [&](const std::string& line) {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  };
  for (const char* line : {
           R"x(CameraPinchZoomAdvance (action)  category "Device"  help "Advance pinch zoom the main camera (Touch zoom)")x",
           R"x(  field useMainCamera : fsm bool = true  section "Setup"  required)x",
           R"x(  field gameObject : fsm object = null  title "Camera"  warns without Camera)x",
           R"x(  field delay : fsm float = null  slider 0..10)x",
           R"x(      tooltip "Optional delay in seconds.")x",
           R"x(  field result : fsm int = null  required  variable only)x",
           R"x(  field InitStarted : bool = false  hidden)x",
           // single-precision defaults as scene data writes them
           R"x(  field followSmoothness : float = 0.1  section "Follow Settings")x",
       })
    EXPECT_TRUE(has(line)) << "missing: " << line;
}

TEST(TypesListing, DescribesEveryGameTypeAndPrintsEveryTooltip) {
  // The expected types come from a registry filled in this process, the listing from the separate
  // program.
  engine::Registry game;
  RegisterGameTypes(game);
  auto listed = ByType(ListedLines());
  ASSERT_FALSE(game.Types().empty());
  for (const auto& t : game.Types()) {
    SCOPED_TRACE(t->name);
    // For a type that was not listed, operator[] gives an empty block, which the size check below
    // turns into a failure before block[1] is read.
    const auto& block = listed[t->name];
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(block[1].rfind("  ", 0), 0u);
    EXPECT_NE(block[1].rfind("  field ", 0), 0u) << "no description line";
    EXPECT_NE(block[1].rfind("  op ", 0), 0u) << "no description line";
    for (const auto& f : t->fields) {
      if (f.tooltip.empty()) continue;
      // The trailing space keeps a field from matching a longer name that begins with it, as
      // "delay" would match "delayMax".
      std::string head = "  field " + f.name + " ";
      size_t i = 0;
      while (i < block.size() && block[i].rfind(head, 0) != 0) ++i;
      // Fails both when the field was not found, which leaves i at the block's size, and when its
      // line is the last, with no room for a tooltip.
      ASSERT_LT(i + 1, block.size()) << f.name;
      EXPECT_EQ(block[i + 1], "      tooltip \"" + f.tooltip + "\"");
    }
  }
}

}  // namespace
