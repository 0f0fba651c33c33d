// Benchmarks of the summarizer on news text: Begin + End per document size,
// Begin alone, the segmenter's throughput, Dict_Init, engine construction.
//
//   velmora_bench --corpus=PATH [Google Benchmark flags]
//   velmora_bench --corpus=PATH --ratios
//
// --ratios prints the cost of a 5 KB and of a 1 MB document's Begin + End
// over the segmenter's on the same text, and nothing else.
//
// PATH is a GBK text file (news-style prose); documents of each size are cut
// from it at run time. Figures and commands: docs/performance.md.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/report_builder.h"
#include "api/summarizer_host.h"
#include "bench/bench_documents.h"
#include "nlpe/nlpe.h"
#include "platform/dictionary_folder.h"
#include "platform/exe_path.h"
#include "platform/heap.h"

namespace velmora {
namespace bench {
namespace {

std::string corpus;
char dictionaryPath[kPathBufferSize];

std::vector<char> documentBuffer(size_t bytes, size_t* length) {
  std::string text = cutDocument(corpus, 0, bytes);
  *length = text.size();
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  return buffer;
}

// Initializes a host for a benchmark, or marks the benchmark skipped.
bool initializeOrSkip(SummarizerHost* host, benchmark::State& state) {
  if (host->Initialize() == 0) return true;
  state.SkipWithError("Initialize failed (no dictionary beside the executable?)");
  return false;
}

// One document per iteration, as a host runs it: Begin, then End (a
// five-sentence summary into a 4 KB buffer).
void BM_BeginEnd(benchmark::State& state) {
  size_t length = 0;
  std::vector<char> text = documentBuffer(static_cast<size_t>(state.range(0)), &length);
  SummarizerHost host;
  if (!initializeOrSkip(&host, state)) return;
  char output[4096];
  int32_t result = 0;
  for (auto _ : state) {
    host.Begin();
    result = host.End(text.data(), output, sizeof(output), 5, 0);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
  state.counters["doc_bytes"] = static_cast<double>(length);
  state.counters["sentences"] = host.engine->sentences.count();
  state.counters["summary_bytes"] = result;
  int32_t distinct = 0;
  const WordTable& table = host.engine->wordTable;
  for (int32_t i = 0; i < table.usedSlotTotal(); i++)
    distinct += table.entry(table.usedSlot(i)).count > 0;
  state.counters["distinct_words"] = distinct;
  // Everything the engine's heap ever held at once: tables plus one document.
  state.counters["peak_heap_MB"] =
      static_cast<double>(heapPeakBytes(host.engine->heap)) / 1048576.0;
  // What the heap keeps from the system once the next document begins.
  host.Begin();
  state.counters["held_after_Begin_MB"] =
      static_cast<double>(heapHeldBytes(host.engine->heap)) / 1048576.0;
  host.ShutDown();
}
BENCHMARK(BM_BeginEnd)
    ->Arg(1 << 10)
    ->Arg(5 << 10)
    ->Arg(50 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

// The same request asking for its report, which is built and freed each
// time: the report's cost over BM_BeginEnd.
void BM_BeginEndReport(benchmark::State& state) {
  size_t length = 0;
  std::vector<char> text = documentBuffer(static_cast<size_t>(state.range(0)), &length);
  SummarizerHost host;
  if (!initializeOrSkip(&host, state)) return;
  char output[4096];
  int32_t sentences = 0;
  for (auto _ : state) {
    host.Begin();
    VelmoraReport* report = nullptr;
    benchmark::DoNotOptimize(host.EndReport(text.data(), output, sizeof(output), 5, 0, &report));
    if (report != nullptr) sentences = report->sentenceCount;
    freeReport(report);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
  state.counters["sentences"] = sentences;
  host.ShutDown();
}
BENCHMARK(BM_BeginEndReport)
    ->Arg(5 << 10)
    ->Arg(50 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

// A document of `range(0)` distinct words (numbers, which the segmenter
// keeps whole), a full stop after every tenth: the word table has 262144
// slots, and its probe walks grow as it fills.
void BM_DistinctWords(benchmark::State& state) {
  std::string document;
  for (int64_t i = 0; i < state.range(0); i++) {
    document += std::to_string(1000000 + i);
    document += (i % 10 == 9) ? "\xA1\xA3" : "\xA3\xAC";  // 。 or ，
  }
  std::vector<char> text(document.begin(), document.end());
  text.push_back('\0');
  SummarizerHost host;
  if (!initializeOrSkip(&host, state)) return;
  char output[4096];
  for (auto _ : state) {
    host.Begin();
    benchmark::DoNotOptimize(host.End(text.data(), output, sizeof(output), 5, 0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document.size()));
  state.counters["doc_bytes"] = static_cast<double>(document.size());
  host.ShutDown();
}
BENCHMARK(BM_DistinctWords)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(250000)
    ->Arg(262144)
    ->Arg(265000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Begin alone, on several threads at once (one engine each): with nothing
// touched since the last one, this is the part of Begin that every document
// pays whatever its size (a few records and lists). Before Begin cleared
// only what documents touched, it wrote ~20 MB of tables here, and parallel
// hosts ran out of memory bandwidth.
void BM_Begin(benchmark::State& state) {
  // An engine of this thread's own, built without Initialize: Dict_Init
  // reloads the segmenter's one global dictionary and must not run on
  // several threads at once.
  std::unique_ptr<SummaryEngine> engine(new SummaryEngine());
  if (!engine->usable()) {
    state.SkipWithError("no engine");
    return;
  }
  for (auto _ : state) engine->reset();
}
BENCHMARK(BM_Begin)->Unit(benchmark::kMicrosecond)->ThreadRange(1, 8)->UseRealTime();

// The segmenter alone, as a document request calls it.
void BM_Segment(benchmark::State& state) {
  size_t length = 0;
  std::vector<char> text = documentBuffer(static_cast<size_t>(state.range(0)), &length);
  std::vector<int32_t> boundaries(length + 1, 0);
  std::vector<uint16_t> tags(length + 1, nlpe::kTagFill);
  if ((nlpe::dictInit(dictionaryPath) & 0xFF) == 0) {
    state.SkipWithError("Dict_Init failed");
    return;
  }
  int32_t entryCount = static_cast<int32_t>(length + 1);
  for (auto _ : state) {
    int32_t result = nlpe::wordSect(text.data(), boundaries.data(), entryCount, tags.data());
    benchmark::DoNotOptimize(result);
  }
  size_t tokens = 0;
  while (tokens < boundaries.size() && boundaries[tokens] != 0) tokens++;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_Segment)
    ->Arg(5 << 10)
    ->Arg(50 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_DictInit(benchmark::State& state) {
  for (auto _ : state) {
    int32_t result = nlpe::dictInit(dictionaryPath);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DictInit)->Unit(benchmark::kMillisecond);

// Initialize on a host without an engine (engine construction, then
// Dict_Init) and ShutDown.
void BM_InitializeShutDown(benchmark::State& state) {
  for (auto _ : state) {
    SummarizerHost host;
    benchmark::DoNotOptimize(host.Initialize());
    host.ShutDown();
  }
}
BENCHMARK(BM_InitializeShutDown)->Unit(benchmark::kMillisecond);

// The per-document cost against the segmenter's on the same text: Begin +
// End of one document over one HS_Word_Sect call as a request makes it.
// Both are timed in alternating rounds and the fastest round of each
// counts, which keeps the ratio steady on a busy machine.
double beginEndOverSegment(size_t bytes, int perRound, int rounds, double* beginEndMs,
                           double* segmentMs) {
  size_t length = 0;
  std::vector<char> text = documentBuffer(bytes, &length);
  SummarizerHost host;
  if (host.Initialize() != 0) return -1.0;
  std::vector<int32_t> boundaries(length + 1, 0);
  std::vector<uint16_t> tags(length + 1, nlpe::kTagFill);
  int32_t entryCount = static_cast<int32_t>(length + 1);
  char output[4096];
  double bestBeginEnd = 1e300;
  double bestSegment = 1e300;
  typedef std::chrono::steady_clock Clock;
  for (int round = 0; round < rounds; round++) {
    Clock::time_point start = Clock::now();
    for (int i = 0; i < perRound; i++) {
      int32_t result = nlpe::wordSect(text.data(), boundaries.data(), entryCount, tags.data());
      benchmark::DoNotOptimize(result);
    }
    Clock::time_point middle = Clock::now();
    for (int i = 0; i < perRound; i++) {
      host.Begin();
      int32_t result = host.End(text.data(), output, sizeof(output), 5, 0);
      benchmark::DoNotOptimize(result);
    }
    Clock::time_point end = Clock::now();
    double segment = std::chrono::duration<double, std::milli>(middle - start).count() / perRound;
    double beginEnd = std::chrono::duration<double, std::milli>(end - middle).count() / perRound;
    if (segment < bestSegment) bestSegment = segment;
    if (beginEnd < bestBeginEnd) bestBeginEnd = beginEnd;
  }
  host.ShutDown();
  *beginEndMs = bestBeginEnd;
  *segmentMs = bestSegment;
  return bestBeginEnd / bestSegment;
}

int printRatios() {
  struct Size {
    const char* name;
    size_t bytes;
    int perRound;
    int rounds;
    double target;
  };
  const Size sizes[] = {{"5 KB", 5u << 10, 200, 30, 3.0}, {"1 MB", 1u << 20, 2, 20, 1.6}};
  for (const Size& size : sizes) {
    double beginEnd = 0.0;
    double segment = 0.0;
    double ratio = beginEndOverSegment(size.bytes, size.perRound, size.rounds, &beginEnd, &segment);
    if (ratio < 0.0) {
      std::fprintf(stderr, "velmora_bench: Initialize failed\n");
      return 1;
    }
    std::printf("%s: Begin+End %.3f ms, HS_Word_Sect %.3f ms, ratio %.2f (target <= %.1f)\n",
                size.name, beginEnd, segment, ratio, size.target);
  }
  return 0;
}

}  // namespace
}  // namespace bench
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  // Take --corpus=PATH out before the library sees the flags.
  std::string path;
  bool ratios = false;
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
      path = argv[i] + 9;
    } else if (std::strcmp(argv[i], "--ratios") == 0) {
      ratios = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (path.empty() || !bench::readCorpus(path, &bench::corpus)) {
    std::fprintf(stderr,
                 "usage: velmora_bench --corpus=GBK_TEXT_FILE [--ratios | benchmark flags]\n");
    return 2;
  }
  if (!dictionaryFolder(bench::dictionaryPath, sizeof(bench::dictionaryPath), kNarrowPath)) {
    std::fprintf(stderr, "velmora_bench: cannot find the folder beside the executable\n");
    return 2;
  }
  if (ratios) return bench::printRatios();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
