// The directory picker's scan of a drive, which stops at the 150th directory it lists, against
// the least walk of the same tree (directory_walker.h: openat and fdopendir from the parent's
// descriptor, reading the same 150 directories), alternating in each iteration. Three shapes of
// tree, each of 1,000, 10,000 and 100,000 directories (the benchmark's argument):
//   wide      all of them in the root;
//   balanced  10 in the root, 10 in each of those, the rest spread evenly below;
//   deep      chains 20 directories deep, side by side in the root (paths of 62 characters).
// Counters: the medians of the scan's time, the walk's and their ratio per iteration (held to
// 1.2 on the trees of 10,000). The scan must list what the walk lists. Trees are made under
// /tmp when their benchmark first runs, and removed at the end.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/directory_picker.h"
#include "directory_walker.h"
#include "platform/dos_view/disk.h"

namespace {

enum class Shape { kWide, kBalanced, kDeep };

std::string& Base() {
  static std::string base;
  return base;
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// Two characters from a number below 1,296.
std::string TwoCharacters(int n) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return std::string{kDigits[n / 36], kDigits[n % 36]};
}

std::string MakeTree(Shape shape, int directories) {
  static const char* const kNames[] = {"wide", "balanced", "deep"};
  const std::string root =
      Base() + "/" + kNames[static_cast<int>(shape)] + std::to_string(directories);
  MakeDirectory(root);
  char name[32];
  switch (shape) {
    case Shape::kWide:
      for (int i = 0; i < directories; ++i) {
        std::snprintf(name, sizeof name, "/D%06d", i);
        MakeDirectory(root + name);
      }
      break;
    case Shape::kBalanced: {
      const int leaves = directories / 100 - 1;
      for (int a = 0; a < 10; ++a) {
        const std::string first = root + "/A" + std::to_string(a);
        MakeDirectory(first);
        for (int b = 0; b < 10; ++b) {
          const std::string second = first + "/B" + std::to_string(b);
          MakeDirectory(second);
          for (int c = 0; c < leaves; ++c) {
            MakeDirectory(second + "/C" + std::to_string(c));
          }
        }
      }
      break;
    }
    case Shape::kDeep: {
      // 5,000 chains need more than two characters at the top: the chain's first directory has
      // four, the 19 below it two, 62 characters in all.
      for (int chain = 0; chain < directories / 20; ++chain) {
        std::snprintf(name, sizeof name, "/%04d", chain);
        std::string path = root + name;
        MakeDirectory(path);
        for (int level = 1; level < 20; ++level) {
          path += "/" + TwoCharacters(level);
          MakeDirectory(path);
        }
      }
      break;
    }
  }
  return root;
}

const std::string& Tree(Shape shape, int directories) {
  static std::map<std::pair<Shape, int>, std::string> trees;
  auto [at, made] = trees.try_emplace({shape, directories});
  if (made) {
    at->second = MakeTree(shape, directories);
    // Names a count keeps are used by the read that follows only once a directory has settled.
    usleep(100000);
  }
  return at->second;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScanOverWalk(benchmark::State& state, Shape shape) {
  const std::string& root = Tree(shape, static_cast<int>(state.range(0)));
  tova::Disk disk;
  std::string error;
  if (!disk.Configure(("C=" + root).c_str(), "/nonexistent", root, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> scans;
  std::vector<double> walks;
  std::vector<double> ratios;
  bool walk_first = true;
  for (auto _ : state) {
    std::vector<std::string> walked;
    std::vector<std::string> list;
    int count = 0;
    double walk = 0;
    double scan = 0;
    // Which goes first alternates, so that neither always finds the other's caches warm.
    for (int turn = 0; turn < 2; ++turn) {
      const auto start = std::chrono::steady_clock::now();
      if ((turn == 0) == walk_first) {
        walked = walker::Walk(root, tova::MaxDirectories);
        walk = Seconds(start);
      } else {
        disk.ChangeDirectory("\\");
        count = 0;
        tova::ScanDirectoryTree(disk, list, count);
        scan = Seconds(start);
      }
    }
    walk_first = !walk_first;
    if (!std::equal(walked.begin(), walked.end(), list.begin() + 1, list.begin() + 1 + count)) {
      state.SkipWithError("the scan did not list what the walk lists");
      return;
    }
    state.SetIterationTime(scan);
    scans.push_back(scan * 1000);
    walks.push_back(walk * 1000);
    ratios.push_back(scan / walk);
  }
  state.counters["scan_ms"] = Median(scans);
  state.counters["walk_ms"] = Median(walks);
  state.counters["ratio"] = Median(ratios);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1000)->Arg(10000)->Arg(100000);
  benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);
}

BENCHMARK_CAPTURE(BM_ScanOverWalk, wide, Shape::kWide)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ScanOverWalk, balanced, Shape::kBalanced)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ScanOverWalk, deep, Shape::kDeep)->Apply(Sizes);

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
  Base() = pattern;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (chdir("/") == 0) {
    std::error_code ignored;
    std::filesystem::remove_all(Base(), ignored);
  }
  return 0;
}
