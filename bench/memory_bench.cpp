// Peak memory of the runner over a short and a long run of one scene that logs a line and sends an
// event every frame: a run's memory must not grow with its length. Each run is its own `play`
// process (the one built beside this program, or the path given as the first argument), with the
// transcript and the trace written to /dev/null; its peak resident size comes from wait4.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>

namespace {

namespace fs = std::filesystem;

// The tests' scene that logs a line and sends an event every frame; --frames sets each run's length.
constexpr const char* SCENE = TEST_FIXTURES_DIR "/ticking.json";

// Peak resident size in KiB of one run, or -1 when it did not exit 0.
long PeakKiB(const std::string& play, const fs::path& dir, long frames) {
  std::string framesText = std::to_string(frames), store = (dir / "store.db").string(), out = (dir / "out").string();
  std::vector<const char*> args{play.c_str(), SCENE,         "--frames", framesText.c_str(), "--trace", "/dev/null",
                                "--store",    store.c_str(), "--out",    out.c_str(),        nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execv(play.c_str(), const_cast<char* const*>(args.data()));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::string play = argc > 1 ? argv[1] : (fs::read_symlink("/proc/self/exe").parent_path() / "play").string();
  fs::path dir = fs::temp_directory_path() / ("memory_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);

  long floor = PeakKiB(play, dir, 0);  // start-up only: what any run of this scene needs
  long shortRun = PeakKiB(play, dir, 10'000);
  long longRun = PeakKiB(play, dir, 1'000'000);
  fs::remove_all(dir);
  if (floor < 0 || shortRun < 0 || longRun < 0) {
    std::fprintf(stderr, "memory_bench: a run of %s failed\n", play.c_str());
    return 1;
  }

  double ratio = static_cast<double>(longRun) / static_cast<double>(shortRun);
  std::printf("%-18s %14s %16s %10s\n", "frames", "peak RSS KiB", "floor KiB (0)", "ratio");
  std::printf("%-18s %14ld %16ld %10s\n", "10,000", shortRun, floor, "1.00");
  std::printf("%-18s %14ld %16ld %10.2f\n", "1,000,000", longRun, floor, ratio);
  bool met = ratio <= 1.2;
  std::printf("goal: 1,000,000 frames at most 1.2x the peak of 10,000 frames: %s\n", met ? "met" : "missed");
  return met ? 0 : 1;
}
