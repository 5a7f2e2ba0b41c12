// ImGui's reading of "testbed.ini": each [Window] section is looked up
// among those read before it, so a file of many windows costs time growing
// with the square of their count. Measured on the worst file of each size
// (the shortest sections, "[Window][N]"), at the 16 KiB the program reads
// at most and beyond it.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

namespace {

std::string manyWindows(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) text += "[Window][" + std::to_string(i) + "]\n";
  text.resize(bytes);
  return text;
}

void loadPlaces(benchmark::State& state) {
  const std::string text = manyWindows(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
    ImGui::DestroyContext();
  }
}
BENCHMARK(loadPlaces)->Arg(4 << 10)->Arg(16 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
