// A keyword request against a summary request, through the library's handle
// calls only, so that it can be built against any build's libVelmora
// (bench/keywords-cost does, for an older and a newer one).
//
//   keywords_cost GBK_CORPUS [--documents D] [--rounds R] [--keywords K]
//
// Cuts D news documents of 1 to 2 KB from the corpus and times, in R
// interleaved rounds, per document:
//  - the summary request of `velmora summarize`: Velmora_SummarizeReport
//    with a report, five sentences into a 32 KB buffer, no keywords;
//  - the keyword request of `velmora keywords`: K keywords and no summary
//    (null output, capacity 0); a library that refuses that form gets the
//    request older commands made, the summary with its report and the
//    keywords, and the line says so;
//  - Velmora_Summarize alone, for scale.
// Prints the fastest round of each and the keyword request over the summary
// request. The dictionary and the keyword table are loaded before the clock
// starts.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_documents.h"
#include "velmora.h"

namespace {

const int32_t kCapacity = 32768;  // the command's default --capacity
const int32_t kSentences = 5;     // and its default -n

struct Settings {
  const char* corpus = nullptr;
  int documents = 2000;
  int rounds = 9;
  int32_t keywords = 10;
};

typedef std::chrono::steady_clock Clock;

double microsecondsPer(Clock::time_point from, Clock::time_point to, size_t documents) {
  return std::chrono::duration<double, std::micro>(to - from).count() /
         static_cast<double>(documents);
}

// The keyword request as `velmora keywords` makes it; `alone` asks for no
// summary. The library's result.
int32_t keywordRequest(VelmoraEngine* engine, const std::string& text, int32_t k, bool alone,
                       std::vector<char>* output, long* sink) {
  VelmoraReport* report = nullptr;
  int32_t length = static_cast<int32_t>(text.size());
  int32_t n = alone ? Velmora_SummarizeReport(engine, text.data(), length, nullptr, 0, kSentences,
                                              0, k, nullptr, 0, &report)
                    : Velmora_SummarizeReport(engine, text.data(), length, nullptr, 0, kSentences,
                                              0, k, output->data(), kCapacity, &report);
  if (report != nullptr) *sink += report->keywordCount;
  Velmora_FreeReport(report);
  return n;
}

int run(const Settings& s) {
  std::string corpus;
  if (!velmora::bench::readCorpus(s.corpus, &corpus)) {
    std::fprintf(stderr, "keywords_cost: cannot read %s\n", s.corpus);
    return 2;
  }
  std::vector<std::string> texts;
  size_t bytes = 0;
  for (int i = 0; i < s.documents; i++) {
    size_t offset = corpus.size() / static_cast<size_t>(s.documents) * static_cast<size_t>(i);
    texts.push_back(velmora::bench::cutDocument(corpus, offset, 1024 + (i * 37) % 1024));
    bytes += texts.back().size();
  }
  VelmoraEngine* engine = nullptr;
  if (Velmora_Open(nullptr, VELMORA_GBK, &engine) != VELMORA_OK) {
    std::fprintf(stderr, "keywords_cost: %s\n", Velmora_ErrorMessage(nullptr));
    return 1;
  }
  std::vector<char> output(kCapacity);
  long sink = 0;
  // Loads the keyword table, and finds out whether the library takes a
  // request without a summary.
  bool alone = keywordRequest(engine, texts[0], s.keywords, true, &output, &sink) >= 0;
  VelmoraReport* probe = nullptr;
  if (Velmora_SummarizeReport(engine, texts[0].data(), static_cast<int32_t>(texts[0].size()),
                              nullptr, 0, kSentences, 0, s.keywords, output.data(), kCapacity,
                              &probe) < 0 ||
      probe == nullptr || probe->keywordState != VELMORA_KEYWORDS_MADE) {
    std::fprintf(stderr, "keywords_cost: no keywords (is keywords.idf in the dictionary?)\n");
    Velmora_FreeReport(probe);
    Velmora_Close(engine);
    return 1;
  }
  Velmora_FreeReport(probe);

  double best[3] = {1e300, 1e300, 1e300};
  for (int round = 0; round < s.rounds; round++) {
    Clock::time_point t0 = Clock::now();
    for (const std::string& text : texts) {
      VelmoraReport* report = nullptr;
      sink +=
          Velmora_SummarizeReport(engine, text.data(), static_cast<int32_t>(text.size()), nullptr,
                                  0, kSentences, 0, 0, output.data(), kCapacity, &report);
      Velmora_FreeReport(report);
    }
    Clock::time_point t1 = Clock::now();
    for (const std::string& text : texts)
      sink += keywordRequest(engine, text, s.keywords, alone, &output, &sink);
    Clock::time_point t2 = Clock::now();
    for (const std::string& text : texts)
      sink += Velmora_Summarize(engine, text.data(), static_cast<int32_t>(text.size()), nullptr, 0,
                                kSentences, 0, output.data(), kCapacity);
    Clock::time_point t3 = Clock::now();
    const double times[3] = {microsecondsPer(t0, t1, texts.size()),
                             microsecondsPer(t1, t2, texts.size()),
                             microsecondsPer(t2, t3, texts.size())};
    for (int j = 0; j < 3; j++) {
      if (times[j] < best[j]) best[j] = times[j];
    }
  }
  Velmora_Close(engine);
  std::printf("%d documents, %.0f bytes of GBK on average, fastest of %d rounds, per document:\n",
              s.documents, static_cast<double>(bytes) / s.documents, s.rounds);
  std::printf("  summary request (report, no keywords)  %8.1f us\n", best[0]);
  std::printf("  keyword request (%d keywords)          %8.1f us  over the summary request: %.2f\n",
              s.keywords, best[1], best[1] / best[0]);
  std::printf("  Velmora_Summarize alone                %8.1f us\n", best[2]);
  std::printf("The keyword request %s.\n",
              alone ? "made no summary"
                    : "made the summary too: this library takes no request without one");
  (void)sink;  // the calls cross into the shared library: nothing is left out
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--documents") == 0 && i + 1 < argc) {
      s.documents = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      s.rounds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--keywords") == 0 && i + 1 < argc) {
      s.keywords = std::atoi(argv[++i]);
    } else if (s.corpus == nullptr && argv[i][0] != '-') {
      s.corpus = argv[i];
    } else {
      s.corpus = nullptr;
      break;
    }
  }
  if (s.corpus == nullptr || s.documents < 1 || s.rounds < 1 || s.keywords < 1 ||
      s.keywords > 100) {
    std::fprintf(stderr,
                 "usage: keywords_cost GBK_CORPUS [--documents D] [--rounds R] [--keywords K]\n");
    return 2;
  }
  return run(s);
}
