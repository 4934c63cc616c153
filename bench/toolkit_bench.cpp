// The scrolling menu and the pick list over 100,000 items, against one plain pass over the items
// (reading each one's length and first character, as a search does): opening, End, PgDn and the
// longest letter search must each cost about one such pass plus the visible rows. The headless
// backend stands in for the terminal, so only the toolkit's own work is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "ui/display_config.h"
#include "ui/pick_list.h"
#include "ui/vert_menu.h"

namespace {

constexpr int kItems = 100000;

// Padded 8.3 names whose first letters run from A to Z in order, as a sorted listing gives them.
std::vector<std::string> Names() {
  std::vector<std::string> items(1);
  items.reserve(kItems + 1);
  char buffer[32];
  for (int i = 0; i < kItems; ++i) {
    std::snprintf(buffer, sizeof buffer, "%c%07d.BAS   ",
                  static_cast<int>('A' + static_cast<long>(i) * 26 / kItems), i + 1);
    items.emplace_back(buffer);
  }
  return items;
}

tova::DisplayConfig Colours() {
  tova::DisplayConfig config;
  config.MenuFrameColor = 0x5F;
  config.MenuItemColor = 0x5F;
  config.MenuBarColor = 0x70;
  return config;
}

struct Menu {
  tova::HeadlessBackend backend;
  tova::Console console{backend};
  tova::VertMenu menu{console, 500};
  std::vector<std::string> items = Names();
  tova::DisplayConfig config = Colours();
  int choice = 1;
  int max_row = 0;
  std::string key;
  int action = tova::menu_action::kOpen;

  void Open() {
    console.SetCursor(4, 30);
    action = tova::menu_action::kOpen;
    menu.Run(items, choice, 15, max_row, key, action, config);
  }
  void Key(int code) {
    backend.Key(code);
    action = tova::menu_action::kPoll;
    menu.Run(items, choice, 15, max_row, key, action, config);
  }
  void Close() {
    int close = tova::menu_action::kClose;
    menu.Run(items, choice, 15, max_row, key, close, config);
  }
};

void BM_OnePassOverTheItems(benchmark::State& state) {
  const std::vector<std::string> items = Names();
  for (auto _ : state) {
    long sum = 0;
    for (std::size_t i = 1; i < items.size(); ++i) {
      sum += static_cast<long>(items[i].size()) + (items[i].empty() ? 0 : items[i][0]);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_OnePassOverTheItems)->Unit(benchmark::kMicrosecond);

void BM_MenuOpenAndClose(benchmark::State& state) {
  Menu m;
  for (auto _ : state) {
    m.choice = 1;
    m.Open();
    m.Close();
  }
}
BENCHMARK(BM_MenuOpenAndClose)->Unit(benchmark::kMicrosecond);

void BM_MenuEnd(benchmark::State& state) {
  Menu m;
  m.Open();
  for (auto _ : state) {
    m.Key(tova::key::kEnd);
    state.PauseTiming();
    m.Key(tova::key::kHome);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MenuEnd)->Unit(benchmark::kMicrosecond);

void BM_MenuPgDn(benchmark::State& state) {
  Menu m;
  m.Open();
  for (auto _ : state) {
    m.Key(tova::key::kPgDn);
    state.PauseTiming();
    m.Key(tova::key::kHome);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MenuPgDn)->Unit(benchmark::kMicrosecond);

// From the last item, "Y" is found only after wrapping round to item 1 and going on through the
// first 92 % of the list: the longest search there is.
void BM_MenuLetterSearchWrapping(benchmark::State& state) {
  Menu m;
  m.Open();
  for (auto _ : state) {
    state.PauseTiming();
    m.Key(tova::key::kEnd);
    state.ResumeTiming();
    m.Key('y');
  }
  if (m.items[static_cast<std::size_t>(m.choice)][0] != 'Y') {
    state.SkipWithError("the search did not find Y");
  }
}
BENCHMARK(BM_MenuLetterSearchWrapping)->Unit(benchmark::kMicrosecond);

// A whole pick list: the display forms, the menu opening, Esc, the restore and the trimming.
void BM_PickListOpenAndEsc(benchmark::State& state) {
  tova::HeadlessBackend backend;
  tova::Console console(backend);
  tova::VertMenu menu(console, 500);
  tova::PickList list(menu);
  const tova::DisplayConfig config = Colours();
  const std::vector<std::string> names = Names();
  std::vector<int> picked(4, 0);
  std::vector<std::string> items;
  for (auto _ : state) {
    state.PauseTiming();
    items = names;
    backend.Key(tova::key::kEsc);
    console.SetCursor(4, 30, 0);
    state.ResumeTiming();
    int count = 0;
    list.Run(items, picked, count, config);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_PickListOpenAndEsc)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
