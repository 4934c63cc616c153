// A file picker's listing of a directory of matching files (count, read, sort), timed against
// `ls -f DIR | sort` on the same directory in the same run. The ratio benchmark runs on 1,000,
// 10,000 and 100,000 files (its argument), the others on 100,000.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dos_view/disk.h"

namespace {

constexpr int kFileCount = 100000;

std::string& Base() {
  static std::string base;
  return base;
}

std::string FixtureDirectory(int files = kFileCount) {
  return Base() + "/" + std::to_string(files);
}

// `files` files with 8.3 names in lower case (as a host would hold them), created in shuffled
// order so that the directory order is not the sorted one. Made once for each count.
bool MakeFixture(int files = kFileCount) {
  static std::vector<int> made;
  if (std::find(made.begin(), made.end(), files) != made.end()) {
    return true;
  }
  made.push_back(files);
  const std::string directory = FixtureDirectory(files);
  if (mkdir(directory.c_str(), 0755) != 0) {
    std::perror(directory.c_str());
    return false;
  }
  std::vector<int> numbers(static_cast<size_t>(files));
  for (int i = 0; i < files; ++i) {
    numbers[static_cast<size_t>(i)] = i;
  }
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(42));
  char name[64];
  for (const int number : numbers) {
    std::snprintf(name, sizeof name, "%s/f%07d.bas", directory.c_str(), number);
    const int fd = open(name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(name);
      return false;
    }
    close(fd);
  }
  // Names a count keeps are used by the read that follows only once a directory has settled.
  usleep(100000);
  return true;
}

double ListWithDisk(tova::Disk& disk, int files = kFileCount) {
  const auto start = std::chrono::steady_clock::now();
  const int count = disk.CountMatchingFiles("*.BAS");
  std::vector<std::string> list(static_cast<size_t>(count) + 1, std::string(15, ' '));
  list[0] = "*.BAS";
  disk.ReadMatchingFileNames(list);
  tova::SortStringRange(list, 1, count, false);
  benchmark::DoNotOptimize(list.data());
  const auto end = std::chrono::steady_clock::now();
  if (count != files || disk.LastDiskError() != tova::DosError::kNone) {
    std::fprintf(stderr, "listed %d names, error %d\n", count, disk.LastDiskErrorNumber());
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

double ListWithLsSort(int files = kFileCount) {
  const std::string command = "sh -c 'ls -f " + FixtureDirectory(files) + " | sort >/dev/null'";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

tova::Disk ConfiguredDisk(int files = kFileCount) {
  tova::Disk disk;
  std::string error;
  if (!MakeFixture(files) || !disk.Configure(("C=" + FixtureDirectory(files)).c_str(),
                                             "/nonexistent", FixtureDirectory(files), error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  return disk;
}

void BM_DiskCountReadSort(benchmark::State& state) {
  tova::Disk disk = ConfiguredDisk();
  for (auto _ : state) {
    state.SetIterationTime(ListWithDisk(disk));
  }
}
BENCHMARK(BM_DiskCountReadSort)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LsFSort(benchmark::State& state) {
  for (auto _ : state) {
    state.SetIterationTime(ListWithLsSort());
  }
}
BENCHMARK(BM_LsFSort)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both, alternating within each iteration, so that load on the machine hits them alike; the
// ratio counter is the listing's total time over ls | sort's.
void BM_DiskOverLsSortRatio(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  tova::Disk disk = ConfiguredDisk(files);
  double disk_seconds = 0;
  double ls_seconds = 0;
  for (auto _ : state) {
    const double ls = ListWithLsSort(files);
    const double listed = ListWithDisk(disk, files);
    ls_seconds += ls;
    disk_seconds += listed;
    state.SetIterationTime(listed);
  }
  state.counters["disk_ms"] =
      benchmark::Counter(disk_seconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ls_sort_ms"] =
      benchmark::Counter(ls_seconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = ls_seconds > 0 ? disk_seconds / ls_seconds : 0;
}
BENCHMARK(BM_DiskOverLsSortRatio)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  char pattern[] = "/tmp/tova_disk_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  Base() = pattern;
  const bool made = MakeFixture();
  if (made) {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  if (chdir("/") == 0) {
    std::error_code ignored;
    std::filesystem::remove_all(Base(), ignored);
  }
  if (!made) {
    return 1;
  }
  return 0;
}
