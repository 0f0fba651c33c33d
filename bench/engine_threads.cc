// Engines on threads against engines in processes, through the shipped
// library's handle calls only: the same documents, cut from a GBK corpus at
// run time, summarized by N threads of one process (each with its own
// engine), or by one process's share when a script runs N of them at once.
//
//   engine_threads CORPUS --threads N [--documents D] [--bytes B] [--rounds R]
//   engine_threads CORPUS --share K --of N [--documents D] [--bytes B] [--rounds R]
//
// Prints the documents summarized and the seconds the summarizing took (the
// dictionary is loaded before the clock starts). bench/engine-threads runs
// both and compares them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_documents.h"
#include "velmora.h"

namespace {

struct Settings {
  std::string corpus;
  int threads = 0;
  int share = -1;
  int of = 1;
  int documents = 4000;
  size_t bytes = 1500;
  int rounds = 3;
};

// Summarizes every document of `docs` whose index is `first` modulo `step`,
// `rounds` times; the count.
long summarizeShare(const std::vector<std::string>& docs, int first, int step, int rounds) {
  VelmoraEngine* engine = nullptr;
  if (Velmora_Open(nullptr, VELMORA_GBK, &engine) != VELMORA_OK) {
    std::fprintf(stderr, "engine_threads: %s\n", Velmora_ErrorMessage(nullptr));
    std::exit(1);
  }
  std::vector<char> output(32768);
  long done = 0;
  for (int r = 0; r < rounds; r++) {
    for (size_t i = static_cast<size_t>(first); i < docs.size(); i += static_cast<size_t>(step)) {
      if (Velmora_Summarize(engine, docs[i].data(), static_cast<int32_t>(docs[i].size()), nullptr,
                            0, 5, 0, output.data(), 32768) < 0) {
        std::fprintf(stderr, "engine_threads: %s\n", Velmora_ErrorMessage(engine));
        std::exit(1);
      }
      done++;
    }
  }
  Velmora_Close(engine);
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  if (argc < 2) return 2;
  s.corpus = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    int value = std::atoi(argv[i + 1]);
    if (flag == "--threads")
      s.threads = value;
    else if (flag == "--share")
      s.share = value;
    else if (flag == "--of")
      s.of = value;
    else if (flag == "--documents")
      s.documents = value;
    else if (flag == "--bytes")
      s.bytes = static_cast<size_t>(value);
    else if (flag == "--rounds")
      s.rounds = value;
    else
      return 2;
  }
  std::string corpus;
  if (!velmora::bench::readCorpus(s.corpus, &corpus)) {
    std::fprintf(stderr, "engine_threads: cannot read %s\n", s.corpus.c_str());
    return 1;
  }
  std::vector<std::string> docs;
  for (int d = 0; d < s.documents; d++) {
    size_t offset = (static_cast<size_t>(d) * 7919u * 613u) % corpus.size();
    size_t bytes = s.bytes / 2 + (static_cast<size_t>(d) * 131u) % s.bytes;
    docs.push_back(velmora::bench::cutDocument(corpus, offset, bytes));
  }
  // The dictionary is loaded before the clock starts, as a worker process
  // would have it loaded before its first document.
  VelmoraEngine* warm = nullptr;
  if (Velmora_Open(nullptr, VELMORA_GBK, &warm) != VELMORA_OK) {
    std::fprintf(stderr, "engine_threads: %s\n", Velmora_ErrorMessage(nullptr));
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  long done = 0;
  if (s.threads > 0) {
    std::vector<long> counts(static_cast<size_t>(s.threads), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < s.threads; t++)
      threads.emplace_back([&, t] {
        counts[static_cast<size_t>(t)] = summarizeShare(docs, t, s.threads, s.rounds);
      });
    for (std::thread& thread : threads) thread.join();
    for (long c : counts) done += c;
  } else {
    done = summarizeShare(docs, s.share, s.of, s.rounds);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Velmora_Close(warm);
  std::printf("%ld %.6f\n", done, seconds);
  return 0;
}
