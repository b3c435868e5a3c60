// The summary a benchmark program prints after its runs: each figure beside its floor measured in
// the same run, their ratio, the goal and whether it was met. With repetitions, the medians stand
// for the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace bench {

class Summary : public benchmark::ConsoleReporter {
 public:
  // Prints the program's lines through Ratio and Bound, once every benchmark has run.
  using Lines = std::function<void(Summary&)>;
  explicit Summary(Lines lines) : lines_(std::move(lines)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")) continue;
      std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Iteration && medians_.count(name)) continue;
      if (r.run_type == Run::RT_Aggregate) medians_.insert(name);
      // A benchmark with a "units" counter (units handled per iteration) is figured per unit.
      double units = r.counters.count("units") ? static_cast<double>(r.counters.at("units")) : 1.0;
      ns_[name] = r.GetAdjustedRealTime() * NsPer(r.time_unit) / units;
      for (const auto& [counter, value] : r.counters) counters_[name][counter] = value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::cout << "\n"
              << fmt::format("{:<56} {:>14} {:>14} {:>8} {:>14}\n", "measure", "figure", "floor", "ratio", "goal");
    lines_(*this);
  }

  // `figure` beside `floor` (empty: none), both in nanoseconds times `unit` (1e-6: milliseconds).
  // Goals of 0 are none: the ratio at most `ratioGoal`, the figure at most `goal` (in the unit
  // printed). The benchmark's counter `noted`, where it has one, follows the verdict.
  void Ratio(const std::string& what, const std::string& figure, const std::string& floor, double unit,
             double ratioGoal, double goal = 0, const char* noted = nullptr) {
    if (!ns_.count(figure) || (!floor.empty() && !ns_.count(floor))) return;
    double v = ns_[figure] * unit;
    std::string floorText, ratioText;
    bool met = goal <= 0 || v <= goal;
    if (!floor.empty()) {
      double f = ns_[floor] * unit;
      floorText = fmt::format("{:.2f}", f);
      ratioText = fmt::format("{:.2f}", v / f);
      if (ratioGoal > 0 && v / f > ratioGoal) met = false;
    }
    std::string goalText = ratioGoal > 0 && goal > 0 ? fmt::format("<={}x, <={}", ratioGoal, goal)
                           : ratioGoal > 0           ? fmt::format("<={}x", ratioGoal)
                           : goal > 0                ? fmt::format("<={}", goal)
                                                     : "";
    std::string verdict = goalText.empty() ? "" : met ? "met" : "MISSED";
    if (noted && counters_[figure].count(noted))
      verdict += fmt::format("  {} {:.4f}", noted, counters_[figure][noted]);
    std::cout << fmt::format("{:<56} {:>14.2f} {:>14} {:>8} {:>14}  {}\n", what, v, floorText, ratioText, goalText,
                             verdict);
  }

  // The benchmark's counter `counter` against an upper bound.
  void Bound(const std::string& what, const std::string& figure, const char* counter, double goal) {
    if (!counters_.count(figure) || !counters_[figure].count(counter)) return;
    double v = counters_[figure][counter];
    std::cout << fmt::format("{:<56} {:>14.0f} {:>14} {:>8} {:>14}  {}\n", what, v, "", "", fmt::format("<={}", goal),
                             v <= goal ? "met" : "MISSED");
  }

 private:
  static double NsPer(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }

  Lines lines_;
  std::map<std::string, double> ns_;
  std::map<std::string, std::map<std::string, double>> counters_;
  std::set<std::string> medians_;
};

// The program's main: runs the benchmarks asked for, then prints the summary.
inline int RunWithSummary(int argc, char** argv, Summary::Lines lines) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Summary summary(std::move(lines));
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
