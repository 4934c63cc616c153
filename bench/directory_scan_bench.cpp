// A directory picker's scan of a drive of 10,000 directories, which must stop at the 150th it
// lists, against reading just those 150 directories (count and names of each), alternating in
// each iteration. Two trees: one wide (10,000 directories in the root) and one nested (10 x 10 x
// 99 below the root). The ratio counter is the scan's total time over the reads'.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/directory_picker.h"
#include "platform/disk.h"

namespace {

struct Tree {
  std::string root;
  // What the scan lists, filled by the first scan.
  std::vector<std::string> listed;
};

Tree& Wide() {
  static Tree tree;
  return tree;
}
Tree& Nested() {
  static Tree tree;
  return tree;
}

bool MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

bool MakeTrees(const std::string& base) {
  Wide().root = base + "/wide";
  Nested().root = base + "/nested";
  if (!MakeDirectory(Wide().root) || !MakeDirectory(Nested().root)) {
    return false;
  }
  char name[32];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(name, sizeof name, "/D%04d", i);
    if (!MakeDirectory(Wide().root + name)) {
      return false;
    }
  }
  for (int a = 0; a < 10; ++a) {
    const std::string first = Nested().root + "/A" + std::to_string(a);
    if (!MakeDirectory(first)) {
      return false;
    }
    for (int b = 0; b < 10; ++b) {
      const std::string second = first + "/B" + std::to_string(b);
      if (!MakeDirectory(second)) {
        return false;
      }
      for (int c = 0; c < 99; ++c) {
        if (!MakeDirectory(second + "/C" + std::to_string(c))) {
          return false;
        }
      }
    }
  }
  return true;
}

tova::Disk DiskOn(const Tree& tree) {
  tova::Disk disk;
  std::string error;
  if (!disk.Configure(("C=" + tree.root).c_str(), "/nonexistent", tree.root, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  return disk;
}

double Scan(tova::Disk& disk, std::vector<std::string>& list) {
  const auto start = std::chrono::steady_clock::now();
  disk.ChangeDirectory("\\");
  list.assign(static_cast<std::size_t>(tova::MaxDirectories) + 1, std::string());
  int count = 0;
  tova::ScanDirectoryTree(disk, list, count);
  benchmark::DoNotOptimize(list.data());
  const auto end = std::chrono::steady_clock::now();
  if (count != tova::MaxDirectories) {
    std::fprintf(stderr, "the scan listed %d directories\n", count);
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

// Enters each listed directory and reads its subdirectories' count and names.
double ReadListed(tova::Disk& disk, const std::vector<std::string>& listed) {
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& path : listed) {
    disk.ChangeDirectory(path);
    const int count = disk.CountSubdirectories("*.*");
    std::vector<std::string> names(static_cast<std::size_t>(count) + 1, std::string(12, ' '));
    if (count > 0) {
      disk.ReadSubdirectoryNames("*.*", names);
    }
    benchmark::DoNotOptimize(names.data());
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

void BM_ScanOverReadingTheListed(benchmark::State& state, Tree* tree) {
  tova::Disk disk = DiskOn(*tree);
  std::vector<std::string> list;
  Scan(disk, list);
  tree->listed.assign(list.begin() + 1, list.end());
  double scan_seconds = 0;
  double read_seconds = 0;
  for (auto _ : state) {
    const double read = ReadListed(disk, tree->listed);
    const double scan = Scan(disk, list);
    read_seconds += read;
    scan_seconds += scan;
    state.SetIterationTime(scan);
  }
  state.counters["scan_ms"] =
      benchmark::Counter(scan_seconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["read_150_ms"] =
      benchmark::Counter(read_seconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = read_seconds > 0 ? scan_seconds / read_seconds : 0;
}
BENCHMARK_CAPTURE(BM_ScanOverReadingTheListed, wide, &Wide())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(BM_ScanOverReadingTheListed, nested, &Nested())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  char pattern[] = "/tmp/tova_scan_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string base = pattern;
  const bool made = MakeTrees(base);
  if (made) {
    // Names a count keeps are used by the read that follows only once a directory has settled.
    usleep(100000);
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  if (chdir("/") == 0) {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  return made ? 0 : 1;
}
