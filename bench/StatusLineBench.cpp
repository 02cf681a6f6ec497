// What pointing at the next letter costs in the status line (emptied, the entry added, the
// control painted), for entries of the demo collection and for the longest entries a summary
// file can give: lines that go on for megabytes, of which the reader keeps the first bytes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <fstream>
#include <string>

#include "core/Summaries.h"
#include "vcl/ComCtrls.h"

namespace {

// Status line as the menu window styles it (Panel2's rich edit on the 800 x 600 layout).
struct StatusLine {
  vcl::TRichEdit edit{nullptr};
  StatusLine() {
    edit.SetBorderStyle(vcl::bsNone);
    edit.SetEnabled(false);
    edit.Font()->SetName("Arial Narrow");
    edit.SetBounds(0, 0, 620, 21);
  }
  void Show(const std::string& entry) {
    edit.Lines().Clear();
    edit.Lines().Add(entry);
    benchmark::DoNotOptimize(edit.Widget()->grab());
  }
};

core::SummaryTable Parse(const std::string& bytes) {
  return core::ParseSummaries(bytes, "").Entries;
}

// Alternates between entries 1 and 2, as a move from one letter to the next does.
void Hover(benchmark::State& state, const core::SummaryTable& entries) {
  StatusLine line;
  int k = 0;
  for (auto _ : state) {
    line.Show(entries[k]);
    k ^= 1;
  }
}

void DemoEntries(benchmark::State& state) {
  std::ifstream in(QUILLORE_DEMO_SUMMARY, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Hover(state, Parse(bytes));
}

void MegabyteLines(benchmark::State& state) {
  std::string words;
  while (words.size() < (size_t{1} << 20)) words += "texte sans fin ";
  Hover(state, Parse("a: " + words + "\nb: " + words + "\n"));
}

BENCHMARK(DemoEntries)->Unit(benchmark::kMicrosecond);
BENCHMARK(MegabyteLines)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
