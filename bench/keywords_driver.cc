// Keywords through the library's own segmentation and keyword module.
//
//   keywords_driver [-k N] [--title-weight W] < LINES
//       LINES: GBK "title<TAB>document" lines (the title may be empty).
//       Writes one line per input line: the keywords, best first, separated
//       by tabs. The title counts as structured data of weight W (default 3).
//   keywords_driver --speed CORPUS [DOCUMENTS] [ROUNDS]
//       Cuts DOCUMENTS news documents of 1 to 2 KB from the GBK CORPUS and
//       prints, per document and the fastest of ROUNDS interleaved rounds,
//       the cost of a summary (Velmora_Begin + Velmora_End, five sentences),
//       of keywords on their own (segmentation + extraction), and of the
//       extraction alone, given the summary's segmentation.
//
// bench/keywords-f1 runs the first form over the keyword set; figures and
// commands: docs/keywords.md.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_documents.h"
#include "nlpe/nlpe.h"
#include "platform/dictionary_folder.h"
#include "platform/exe_path.h"
#include "platform/heap.h"
#include "velmora.h"
#include "words/idf_table.h"
#include "words/keywords.h"
#include "words/segmenter_seam.h"

namespace velmora {
namespace {

// A text with its token ends as the engine's segmentation gives them.
struct Cut {
  std::vector<int32_t> boundaries;
  std::vector<uint16_t> tags;
};

// Gives the text one boundary and one tag entry per byte plus one more (a 10-byte text gets 11),
// zeroes the boundaries and prepares the tags before every cut, so a reused Cut holds nothing from
// its last text; the result is segmentText's success.
bool cutText(const std::string& text, Cut* cut) {
  size_t entries = text.size() + 1;
  cut->boundaries.assign(entries, 0);
  cut->tags.resize(entries);
  fillTags(cut->tags.data(), entries);
  return segmentText(Segmenter{nullptr, nullptr}, text.c_str(), cut->boundaries.data(),
                     static_cast<int32_t>(entries), cut->tags.data());
}

// The source points into both `text` and `cut` without copying them, so both must outlive it; its
// entry count is the whole boundary array's size, not the number of tokens.
KeywordSource sourceOf(const std::string& text, const Cut& cut, int32_t weight) {
  return KeywordSource{text.c_str(), text.size(), cut.boundaries.data(),
                       static_cast<int32_t>(cut.boundaries.size()), weight};
}

// Reads stdin line by line and writes exactly one output line per input line, empty when no
// keyword is found; `keywords` holds at most `k` results per line.
int runLines(const IdfTable& idf, KeywordWork* work, int32_t k, int32_t titleWeight) {
  std::vector<Keyword> keywords(static_cast<size_t>(k));
  char buffer[1 << 16];
  std::string line;
  // fgets reads at most 64 KB at a time, so a longer line arrives in pieces that are joined in
  // `line`.
  while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
    line += buffer;
    // Waits for more pieces until the line has its newline, except for a last line with none at
    // the end of input.
    if (line.empty() || (line.back() != '\n' && !std::feof(stdin))) continue;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Without a tab the whole line is the document and the title is empty; an empty title is still
    // cut and passed as a source.
    size_t tab = line.find('\t');
    std::string title = tab == std::string::npos ? std::string() : line.substr(0, tab);
    std::string document = tab == std::string::npos ? line : line.substr(tab + 1);
    line.clear();
    Cut titleCut, documentCut;
    if (!cutText(title, &titleCut) || !cutText(document, &documentCut)) {
      std::fprintf(stderr, "keywords_driver: segmentation failed\n");
      return 1;
    }
    // The title counts `titleWeight` times against the document's weight of 1, e.g. 3 to 1 by
    // default.
    KeywordSource sources[2] = {sourceOf(title, titleCut, titleWeight),
                                sourceOf(document, documentCut, 1)};
    int32_t found = extractKeywords(sources, 2, idf, work, keywords.data(), k);
    for (int32_t i = 0; i < found; i++) {
      if (i > 0) std::fputc('\t', stdout);
      std::fwrite(keywords[i].bytes, 1, static_cast<size_t>(keywords[i].length), stdout);
    }
    std::fputc('\n', stdout);
  }
  return 0;
}

// Times five stages over the same documents, each fastest round kept; runSpeed always asks for 10
// keywords, whatever -k says.
int runSpeed(const char* corpusPath, int documents, int rounds, const IdfTable& idf,
             KeywordWork* work) {
  std::string corpus;
  if (!bench::readCorpus(corpusPath, &corpus)) {
    std::fprintf(stderr, "keywords_driver: cannot read %s\n", corpusPath);
    return 2;
  }
  // Documents of 1 to 2 KB from spread-out places of the corpus.
  std::vector<std::string> texts;
  // The cuts made here feed the third stage, which then measures extraction without the cost of
  // segmentation.
  std::vector<Cut> cuts(static_cast<size_t>(documents));
  size_t bytes = 0;
  for (int i = 0; i < documents; i++) {
    // Offsets are spread evenly through the corpus, and sizes run from 1024 to 2047 bytes:
    // document 30 gets 1024 + 1110 % 1024 = 1110 bytes.
    size_t offset = corpus.size() / static_cast<size_t>(documents) * static_cast<size_t>(i);
    texts.push_back(bench::cutDocument(corpus, offset, 1024 + (i * 37) % 1024));
    bytes += texts.back().size();
    if (!cutText(texts.back(), &cuts[static_cast<size_t>(i)])) return 1;
  }
  if (Velmora_Initialize() != 0) {
    std::fprintf(stderr, "keywords_driver: Velmora_Initialize failed\n");
    return 1;
  }
  std::vector<char> buffer;
  char output[4096];
  Keyword keywords[10];
  Cut cut;
  typedef std::chrono::steady_clock Clock;
  double best[5] = {1e300, 1e300, 1e300, 1e300, 1e300};
  // Every result is added to a volatile sum so that no timed call can be dropped as unused.
  volatile int64_t sink = 0;
  for (int round = 0; round < rounds; round++) {
    Clock::time_point t0 = Clock::now();
    for (const std::string& text : texts) {
      // Each call gets a fresh NUL-terminated copy of the document, and the copying is inside the
      // timed stage.
      buffer.assign(text.begin(), text.end());
      buffer.push_back('\0');
      Velmora_Begin();
      sink = sink + Velmora_End(buffer.data(), output, sizeof output, 5, 0);
    }
    Clock::time_point t1 = Clock::now();
    for (const std::string& text : texts) {
      // The segmentation's result is not checked here; every document was already cut successfully
      // once above.
      cutText(text, &cut);
      KeywordSource source = sourceOf(text, cut, 1);
      sink = sink + extractKeywords(&source, 1, idf, work, keywords, 10);
    }
    Clock::time_point t2 = Clock::now();
    for (size_t i = 0; i < texts.size(); i++) {
      KeywordSource source = sourceOf(texts[i], cuts[i], 1);
      sink = sink + extractKeywords(&source, 1, idf, work, keywords, 10);
    }
    Clock::time_point t3 = Clock::now();
    // t4 and t5 start equal to t3 and are set to the end of each report pass in the loop below.
    Clock::time_point t4 = t3;
    Clock::time_point t5 = t3;
    // The library's report request, without and with 10 keywords.
    for (int32_t wanted : {0, 10}) {
      Velmora_SetReportKeywords(wanted);
      for (const std::string& text : texts) {
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        VelmoraReport* report = nullptr;
        Velmora_Begin();
        sink = sink + Velmora_EndReport(buffer.data(), output, sizeof output, 5, 0, &report);
        if (report != nullptr) sink = sink + report->keywordCount;
        Velmora_FreeReport(report);
      }
      (wanted == 0 ? t4 : t5) = Clock::now();
    }
    // Puts the report keyword count back to zero for the next round's first stages.
    Velmora_SetReportKeywords(0);
    const Clock::time_point marks[6] = {t0, t1, t2, t3, t4, t5};
    // Stage j runs from marks[j] to marks[j + 1] and is divided by the document count to give
    // microseconds per document.
    for (int j = 0; j < 5; j++) {
      double us =
          std::chrono::duration<double, std::micro>(marks[j + 1] - marks[j]).count() / documents;
      if (us < best[j]) best[j] = us;
    }
  }
  Velmora_ShutDown();
  std::printf("%d documents, %.0f bytes on average, fastest of %d rounds, per document:\n",
              documents, static_cast<double>(bytes) / documents, rounds);
  std::printf("  summary (Begin + End)             %8.1f us\n", best[0]);
  std::printf("  keywords (segmentation + method)  %8.1f us  ratio %.2f\n", best[1],
              best[1] / best[0]);
  std::printf("  keywords given the segmentation   %8.1f us  ratio %.2f\n", best[2],
              best[2] / best[0]);
  std::printf("  report (EndReport)                %8.1f us  ratio %.2f\n", best[3],
              best[3] / best[0]);
  std::printf("  report with 10 keywords           %8.1f us  ratio %.2f\n", best[4],
              best[4] / best[0]);
  return 0;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  int32_t k = 10;
  int32_t titleWeight = 3;
  const char* corpus = nullptr;
  int documents = 1000;
  int rounds = 7;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-k") == 0 && i + 1 < argc) {
      k = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--title-weight") == 0 && i + 1 < argc) {
      titleWeight = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--speed") == 0 && i + 1 < argc) {
      corpus = argv[++i];
      if (i + 1 < argc) documents = std::atoi(argv[++i]);
      if (i + 1 < argc) rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: keywords_driver [-k N] [--title-weight W] < LINES\n"
                   "       keywords_driver --speed CORPUS [DOCUMENTS] [ROUNDS]\n");
      return 2;
    }
  }
  // Rejects bad counts with status 2 and no message; k is checked in the speed form too.
  if (k < 1 || documents < 1 || rounds < 1) return 2;
  char folder[kPathBufferSize];
  // The segmenter's dictionary and the IDF table both come from the folder dictionaryFolder finds.
  if (!dictionaryFolder(folder, sizeof folder, kNarrowPath) || !loadDictionary(folder)) {
    std::fprintf(stderr, "keywords_driver: no dictionary\n");
    return 1;
  }
  HeapHandle heap = heapCreate();
  IdfTable idf;
  initIdfTable(&idf);
  IdfStatus status = loadIdfTable(folder, heap, &idf);
  // Any status other than kIdfLoaded stops the program, and its number is printed.
  if (status != kIdfLoaded) {
    std::fprintf(stderr, "keywords_driver: %s/%s not loaded (%d)\n", folder, kIdfFileName,
                 static_cast<int>(status));
    return 1;
  }
  // Has static storage rather than living on main's stack, and is initialized once for every line
  // or timing.
  static KeywordWork work;
  initKeywordWork(&work);
  int result = corpus != nullptr ? runSpeed(corpus, documents, rounds, idf, &work)
                                 : runLines(idf, &work, k, titleWeight);
  // The table's memory was taken from `heap`, so the table is released before the heap is
  // destroyed.
  releaseIdfTable(heap, &idf);
  heapDestroy(heap);
  return result;
}
