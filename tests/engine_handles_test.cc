// Engine handles as a threaded host uses them, through the shipped library
// only: every summary equals the velmora command's for the same document, in
// GBK and UTF-8, with eight engines at work at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/job/json.h"
#include "nlpe/gbk_utf8.h"
#include "tests/temp_folder.h"
#include "tests/velmora_command.h"
#include "velmora.h"

namespace {

const char kEmoji[] = "\xF0\x9F\x98\x80";  // 😀, not in GBK
const char kExtB[] = "\xF0\xA0\x80\x80";   // 𠀀, not in GBK

// Gives a GBK engine the same text a UTF-8 engine gets. The conversion also fills a per-byte
// origin map, which is not needed here and is thrown away.
std::string gbk(const std::string& utf8) {
  std::string out;
  std::vector<int32_t> origin;
  nlpe::utf8ToGbk(utf8.data(), utf8.size(), &out, &origin);
  return out;
}

// Binary mode keeps the samples' carriage returns. The sentence splitter and the line-break tests
// depend on those bytes being kept.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The dictionary folder beside the test executable. The FreshProcess test compares this exact
// string with the folder named in error messages, and also opens it with a trailing "/" appended.
std::string dictionaryFolder() {
#ifdef _WIN32
  return velmora_cli::executableDirectory() + "\\system";
#else
  return velmora_cli::executableDirectory() + "/system";
#endif
}

// The sentences of the samples, each ending in its full stop.
std::vector<std::string> sampleSentences() {
  // Each piece runs up to and including a three-byte full stop. Leading "\r\n" bytes are stripped,
  // and a piece made only of line breaks is dropped. Text after the last full stop is never used.
  // For example, "A。\r\nB。tail" yields "A。" and "B。".
  std::vector<std::string> sentences;
  const char stop[] = "\xE3\x80\x82";  // 。
  for (const char* name : {"news", "report", "tea", "transit"}) {
    std::string text = readFile(std::string(VELMORA_SAMPLES_DIR) + "/utf8/" + name + ".txt");
    size_t start = 0, at;
    while ((at = text.find(stop, start)) != std::string::npos) {
      std::string sentence = text.substr(start, at + 3 - start);
      size_t keep = sentence.find_first_not_of("\r\n");
      if (keep != std::string::npos) sentences.push_back(sentence.substr(keep));
      start = at + 3;
    }
  }
  return sentences;
}

struct Document {
  std::string text;      // UTF-8
  std::string title;     // structured data, UTF-8 ("" for none)
  bool gbkOnly;          // no character GBK lacks
  std::string expected;  // the command's summary, UTF-8
};

// Documents of 3 to 40 sample sentences in a shuffled order, some with line
// breaks, some with a title, every third with characters GBK lacks.
std::vector<Document> makeDocuments(int count) {
  std::vector<std::string> sentences = sampleSentences();
  // A fixed seed makes the same 300 documents on every run, so a failing document number can be
  // reproduced. The order of the next() calls below decides every draw. Reordering them changes
  // all documents and can move the counts that the tests' thresholds rely on.
  uint64_t state = 12345;
  auto next = [&state](uint64_t range) {
    // A linear congruential step that wraps modulo 2^64 through unsigned overflow. The shift keeps
    // the high bits, and the modulo maps them to 0..range-1, so range must not be zero.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<size_t>((state >> 33) % range);
  };
  std::vector<Document> docs;
  for (int d = 0; d < count; d++) {
    Document doc;
    // Documents 0, 3, 6, … carry characters GBK lacks, and every GBK engine skips them. Of 300
    // documents, 100 have d % 3 == 0, which leaves exactly 200 for a GBK thread.
    doc.gbkOnly = d % 3 != 0;
    // next(38) gives 0..37, so a document has 3 to 40 sentences.
    size_t n = 3 + next(38);
    for (size_t i = 0; i < n; i++) {
      std::string sentence = sentences[next(sentences.size())];
      // Only in documents GBK cannot hold: sentences 1, 5, 9, … get the emoji or the Extension B
      // character. It is inserted at byte offset 0 or 3 of the sentence.
      if (!doc.gbkOnly && i % 4 == 1) sentence.insert(next(2) * 3, next(2) ? kEmoji : kExtB);
      doc.text += sentence;
      // Only even documents get line breaks, after roughly one sentence in three.
      if (d % 2 == 0 && next(3) == 0) doc.text += "\r\n";
    }
    // Documents with d % 4 == 3 have no title, and an empty title later means no structured text
    // is passed. The title is the first 12 bytes of a random sentence. Documents that are not
    // GBK-only get the emoji appended to it.
    if (d % 4 != 3) {
      const std::string& from = sentences[next(sentences.size())];
      doc.title = from.substr(0, 4 * 3);
      if (!doc.gbkOnly) doc.title += kEmoji;
    }
    docs.push_back(doc);
  }
  return docs;
}

// The string value of `field` in one JSON line the command wrote.
std::string jsonField(const std::string& line, const std::string& field) {
  // On a parse failure or a missing field this returns a bracketed marker instead of stopping. One
  // bad line then becomes an expected summary for its own document only.
  velmora_cli::JsonValue value;
  std::string error;
  if (!velmora_cli::parseJson(line, &value, &error)) return "<" + error + ">";
  const velmora_cli::JsonValue* found = value.find(field);
  return found != nullptr ? found->text : "<no " + field + ">";
}

// The documents with the command's summaries, made once for the suite.
const std::vector<Document>& documents() {
  // A function-local static, so the command runs once however many tests or threads ask for the
  // documents. C++ makes its first initialization thread-safe.
  static std::vector<Document> docs = [] {
    std::vector<Document> made = makeDocuments(300);
    velmora::TempFolder folder("velmora_engines");
    std::string input;
    for (size_t i = 0; i < made.size(); i++) {
      // One JSON line per document. The optional "struct" pair gives the title with the same type
      // 2 that summarizeAll passes in VelmoraStructText.
      input += "{\"id\":" + std::to_string(i) + ",\"text\":";
      velmora_cli::writeJsonString(made[i].text, &input);
      if (!made[i].title.empty()) {
        input += ",\"struct\":[[";
        velmora_cli::writeJsonString(made[i].title, &input);
        input += ",2]]";
      }
      input += "}\n";
    }
    std::string path = (folder.path() / "docs.jsonl").string();
    // The temporary stream is flushed and closed at the end of this statement, before the command
    // reads the file.
    std::ofstream(path, std::ios::binary) << input;
#ifdef _WIN32
    // Discarding stderr leaves only the command's JSON lines in `out`.
    const char quiet[] = " 2>NUL";
#else
    const char quiet[] = " 2>/dev/null";
#endif
    std::string out;
    velmora_cli::runVelmora("summarize --jsonl \"" + path + "\"" + quiet, &out);
    std::istringstream lines(out);
    std::string line;
    // Output lines are paired with documents by position, not by "id", so the command must answer
    // in input order. A short output leaves the remaining summaries empty, and the withSummary
    // check in the test catches that.
    for (size_t i = 0; i < made.size() && std::getline(lines, line); i++)
      made[i].expected = jsonField(line, "summary");
    return made;
  }();
  return docs;
}

// Counts what a thread compared and how many differed. `first` keeps the message of the first
// difference only.
struct Outcome {
  int compared = 0;
  int differing = 0;
  std::string first;
};

// One host thread: its own engine, every document it can take, starting at
// `offset` so that threads meet different documents at once.
void summarizeAll(int32_t encoding, size_t offset, Outcome* outcome) {
  // Each thread uses an engine of its own. A failed open is recorded as a difference so the test
  // reports it, with the message read through a null engine.
  VelmoraEngine* engine = nullptr;
  if (Velmora_Open(nullptr, encoding, &engine) != VELMORA_OK) {
    outcome->first = std::string("open: ") + Velmora_ErrorMessage(nullptr);
    outcome->differing = 1;
    return;
  }
  const std::vector<Document>& docs = documents();
  // The buffer holds 65536 bytes, but only 32768 is given as capacity, the same capacity the other
  // host calls use.
  std::vector<char> output(65536);
  for (size_t k = 0; k < docs.size(); k++) {
    // The offset rotates the start, so threads meet different documents at the same time. Every
    // thread still covers every index once.
    const Document& doc = docs[(k + offset) % docs.size()];
    // A GBK thread compares the 200 GBK-only documents, which is exactly the 200 that the test's
    // EXPECT_GE requires. A UTF-8 thread compares all 300.
    if (encoding == VELMORA_GBK && !doc.gbkOnly) continue;
    std::string text = encoding == VELMORA_GBK ? gbk(doc.text) : doc.text;
    std::string title = encoding == VELMORA_GBK ? gbk(doc.title) : doc.title;
    VelmoraStructText structs[1] = {{title.c_str(), -1, 2}};
    int32_t n = Velmora_Summarize(engine, text.data(), static_cast<int32_t>(text.size()), structs,
                                  title.empty() ? 0 : 1, 5, 0, output.data(), 32768);
    // A negative result is an error code, so it is counted as a difference with an empty summary.
    std::string got = n >= 0 ? std::string(output.data(), static_cast<size_t>(n)) : "";
    std::string want = encoding == VELMORA_GBK ? gbk(doc.expected) : doc.expected;
    outcome->compared++;
    if (n < 0 || got != want) {
      // The post-increment records a message only when the first difference is found.
      if (outcome->differing++ == 0)
        outcome->first = "document " + std::to_string((k + offset) % docs.size()) + ": result " +
                         std::to_string(n) + " " + Velmora_ErrorMessage(engine);
    }
  }
  Velmora_Close(engine);
}

TEST(EngineHandles, EightThreadsGiveTheCommandsBytes) {
  // At least 250 non-empty expected summaries are required. Without that, an engine giving empty
  // output could match an empty expectation and the comparison would prove little.
  ASSERT_EQ(documents().size(), 300u);
  int withSummary = 0;
  for (const Document& doc : documents()) withSummary += doc.expected.empty() ? 0 : 1;
  ASSERT_GT(withSummary, 250) << "the command gave too few summaries to compare";

  Outcome outcomes[8];
  std::vector<std::thread> threads;
  // Even threads use GBK and odd threads UTF-8, starting at offsets 0, 37, 74, … 259.
  for (int t = 0; t < 8; t++)
    threads.emplace_back(summarizeAll, t % 2 == 0 ? VELMORA_GBK : VELMORA_UTF8,
                         static_cast<size_t>(t) * 37, &outcomes[t]);
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; t++) {
    EXPECT_EQ(outcomes[t].differing, 0) << "thread " << t << ": " << outcomes[t].first;
    EXPECT_GE(outcomes[t].compared, 200) << "thread " << t;
  }
}

TEST(EngineHandles, TextIsOnlyRead) {
  VelmoraEngine* engine = nullptr;
  ASSERT_EQ(Velmora_Open(nullptr, VELMORA_UTF8, &engine), VELMORA_OK);
  // A literal lives in read-only memory: a write to it would crash. The
  // line breaks are what the engine removes.
  static const char kLiteral[] =
      "\xE4\xB8\x80\xE3\x80\x81\xE8\x83\x8C\xE6\x99\xAF\r\n"          // 一、背景
      "\xE4\xBA\x94\xE3\x80\x81\xE7\xBB\x93\xE8\xAE\xBA\r\n"          // 五、结论
      "\xE6\x9C\xAC\xE6\x96\x87\xE6\x8F\x90\xE5\x87\xBA\xE6\x96\xB9"  // 本文提出方
      "\xE6\xB3\x95\xE3\x80\x82";                                     // 法。
  const char kConclusion[] =
      "\xE6\x9C\xAC\xE6\x96\x87\xE6\x8F\x90\xE5\x87\xBA\xE6\x96\xB9\xE6\xB3\x95\xE3\x80\x82";
  char output[256];
  // A length of -1 reads up to the terminating NUL of the literal.
  int32_t n = Velmora_Summarize(engine, kLiteral, -1, nullptr, 0, 5, 0, output, sizeof(output));
  ASSERT_EQ(n, static_cast<int32_t>(std::strlen(kConclusion))) << Velmora_ErrorMessage(engine);
  // STREQ also checks that the engine wrote a NUL right after the n bytes.
  EXPECT_STREQ(output, kConclusion);
  // A slice of a longer text, not NUL-terminated where it ends.
  n = Velmora_Summarize(engine, kLiteral, static_cast<int32_t>(sizeof(kLiteral) - 1 - 3), nullptr,
                        0, 5, 0, output, sizeof(output));
  EXPECT_EQ(std::string(output, static_cast<size_t>(n)),
            std::string(kConclusion, std::strlen(kConclusion) - 3));
  Velmora_Close(engine);
}

// A GBK and a UTF-8 engine, closed with the pair.
struct EnginePair {
  VelmoraEngine* gbk = nullptr;
  VelmoraEngine* utf8 = nullptr;
  EnginePair() {
    Velmora_Open(nullptr, VELMORA_GBK, &gbk);
    Velmora_Open(nullptr, VELMORA_UTF8, &utf8);
  }
  bool opened() const { return gbk != nullptr && utf8 != nullptr; }
  ~EnginePair() {
    Velmora_Close(gbk);
    Velmora_Close(utf8);
  }
};

TEST(EngineHandles, UnusableCallsAreNamed) {
  EnginePair pair;
  ASSERT_TRUE(pair.opened()) << Velmora_ErrorMessage(nullptr);
  const std::string& longText = documents()[1].text;  // has a summary
  ASSERT_FALSE(documents()[1].expected.empty());
  char out[64];
  std::vector<char> big(65536);
  // These bytes are invalid as UTF-8, and "bad struct" expects a UTF-8 engine to refuse them.
  VelmoraStructText badStruct[1] = {{"\xC0\x80", -1, 1}};
  struct Case {
    const char* label;
    VelmoraEngine* engine;
    const char* text;
    int32_t length;
    const VelmoraStructText* structs;
    int32_t structCount;
    char* output;
    int32_t capacity;
    int32_t code;
    const char* said;  // part of the message
  } cases[] = {
      {"null text", pair.gbk, nullptr, 0, nullptr, 0, out, 64, VELMORA_ERROR_BAD_ARGUMENT, "null"},
      {"null output", pair.gbk, "abc", 3, nullptr, 0, nullptr, 64, VELMORA_ERROR_BAD_ARGUMENT,
       "output"},
      {"no room", pair.gbk, "abc", 3, nullptr, 0, out, 0, VELMORA_ERROR_BAD_ARGUMENT, "capacity"},
      {"structs missing", pair.gbk, "abc", 3, nullptr, 2, out, 64, VELMORA_ERROR_BAD_ARGUMENT,
       "structs"},
      {"negative count", pair.gbk, "abc", 3, badStruct, -1, out, 64, VELMORA_ERROR_BAD_ARGUMENT,
       "structCount"},
      {"NUL inside", pair.gbk, "ab\0cd", 5, nullptr, 0, out, 64, VELMORA_ERROR_BAD_ARGUMENT,
       "offset 2"},
      {"overlong UTF-8", pair.utf8, "ab\xC0\x80", 4, nullptr, 0, out, 64,
       VELMORA_ERROR_BAD_ENCODING, "offset 2"},
      {"lone surrogate", pair.utf8, "\xED\xA0\x80", 3, nullptr, 0, out, 64,
       VELMORA_ERROR_BAD_ENCODING, "offset 0"},
      {"bad struct", pair.utf8, "abc", 3, badStruct, 1, out, 64, VELMORA_ERROR_BAD_ENCODING,
       "structured text 0"},
  };
  for (const Case& c : cases) {
    int32_t n = Velmora_Summarize(c.engine, c.text, c.length, c.structs, c.structCount, 5, 0,
                                  c.output, c.capacity);
    // Each refused call must return its code, and its message must contain the given fragment,
    // such as the byte offset of the first unusable byte.
    EXPECT_EQ(n, c.code) << c.label;
    EXPECT_NE(std::string(Velmora_ErrorMessage(c.engine)).find(c.said), std::string::npos)
        << c.label << ": " << Velmora_ErrorMessage(c.engine);
  }
  EXPECT_EQ(Velmora_Summarize(nullptr, "abc", 3, nullptr, 0, 5, 0, out, 64),
            VELMORA_ERROR_BAD_ARGUMENT);
  // The capacity picks the sentences as in GBK; their UTF-8 form, longer,
  // must then fit too. A success clears the message.
  int32_t whole = Velmora_Summarize(pair.utf8, longText.c_str(), -1, nullptr, 0, 5, 0, big.data(),
                                    static_cast<int32_t>(big.size()));
  std::string gbkSummary = gbk(std::string(big.data(), static_cast<size_t>(whole)));
  ASSERT_GT(whole, static_cast<int32_t>(gbkSummary.size()));
  const int32_t gbkRoom = static_cast<int32_t>(gbkSummary.size()) + 1;
  EXPECT_EQ(
      Velmora_Summarize(pair.utf8, longText.c_str(), -1, nullptr, 0, 5, 0, big.data(), gbkRoom),
      VELMORA_ERROR_OUTPUT_TOO_SMALL);
  EXPECT_NE(std::string(Velmora_ErrorMessage(pair.utf8))
                .find("takes " + std::to_string(whole + 1) + " bytes"),
            std::string::npos)
      << Velmora_ErrorMessage(pair.utf8);
  EXPECT_EQ(
      Velmora_Summarize(pair.utf8, longText.c_str(), -1, nullptr, 0, 5, 0, big.data(), whole + 1),
      whole);
  EXPECT_STREQ(Velmora_ErrorMessage(pair.utf8), "");
  // Closing a null engine must be harmless.
  Velmora_Close(nullptr);
}

// A UTF-8 report's offsets are bytes of the host's text: the copied
// sentences, without their line breaks, make the summary; its words are the
// GBK engine's in UTF-8.
TEST(EngineHandles, Utf8ReportPointsIntoTheHostsText) {
  EnginePair pair;
  ASSERT_TRUE(pair.opened()) << Velmora_ErrorMessage(nullptr);
  int checked = 0;
  for (size_t i = 0; i < 40; i++) {
    const Document& doc = documents()[i];
    std::vector<char> out(65536), gbkOut(65536);
    VelmoraReport* report = nullptr;
    VelmoraReport* gbkReport = nullptr;
    int32_t n = Velmora_SummarizeReport(pair.utf8, doc.text.c_str(), -1, nullptr, 0, 5, 0, 5,
                                        out.data(), 65536, &report);
    ASSERT_GE(n, 0) << Velmora_ErrorMessage(pair.utf8);
    ASSERT_NE(report, nullptr);
    std::string gbkText = gbk(doc.text);
    ASSERT_GE(Velmora_SummarizeReport(pair.gbk, gbkText.c_str(), -1, nullptr, 0, 5, 0, 5,
                                      gbkOut.data(), 65536, &gbkReport),
              0);
    // textLength counts the host's UTF-8 bytes, not the bytes of any internal GBK copy.
    EXPECT_EQ(report->textLength, static_cast<int32_t>(doc.text.size()));
    // Only the sentence path is rebuilt from offsets. The checked counter needs more than 20 of
    // the 40 documents to take it.
    if (report->path == VELMORA_PATH_SENTENCES) {
      std::string joined;
      for (int32_t s = 0; s < report->sentenceCount; s++) {
        if (!report->sentences[s].copied) continue;
        // start and end are byte offsets into doc.text. Line breaks inside a copied sentence are
        // skipped because the summary leaves them out.
        for (int32_t b = report->sentences[s].start; b < report->sentences[s].end; b++)
          if (doc.text[b] != '\r' && doc.text[b] != '\n') joined += doc.text[b];
      }
      // What GBK lacks is "〓" in the summary.
      for (const char* missing : {kEmoji, kExtB})
        for (size_t at; (at = joined.find(missing)) != std::string::npos;)
          joined.replace(at, 4, "\xE3\x80\x93");
      EXPECT_EQ(joined, std::string(out.data(), static_cast<size_t>(n))) << "document " << i;
      checked++;
    }
    // Words are compared after converting the UTF-8 engine's words to GBK. Weights must match
    // exactly, not approximately.
    ASSERT_EQ(report->countWordCount, gbkReport->countWordCount);
    for (int32_t w = 0; w < report->countWordCount; w++)
      EXPECT_EQ(gbk(report->countWords[w].word), gbkReport->countWords[w].word);
    ASSERT_EQ(report->keywordState, VELMORA_KEYWORDS_MADE);
    ASSERT_EQ(report->keywordCount, gbkReport->keywordCount);
    for (int32_t k = 0; k < report->keywordCount; k++) {
      EXPECT_EQ(gbk(report->keywords[k].word), gbkReport->keywords[k].word);
      EXPECT_EQ(report->keywords[k].weight, gbkReport->keywords[k].weight);
    }
    Velmora_FreeReport(report);
    Velmora_FreeReport(gbkReport);
  }
  EXPECT_GT(checked, 20);
}

// A request for keywords alone (no output) gives the keywords of the same
// request with a summary, on either path, in GBK and UTF-8, with the
// document's title counted; its report holds nothing of a summary.
TEST(EngineHandles, KeywordsAloneAreTheKeywordsOfTheWholeRequest) {
  EnginePair pair;
  ASSERT_TRUE(pair.opened()) << Velmora_ErrorMessage(nullptr);
  // 五、结论 and a short last section (本文提出方法。): the conclusion path.
  const std::string conclusion =
      "\r\n\xE4\xBA\x94\xE3\x80\x81\xE7\xBB\x93\xE8\xAE\xBA\r\n"
      "\xE6\x9C\xAC\xE6\x96\x87\xE6\x8F\x90\xE5\x87\xBA\xE6\x96\xB9\xE6\xB3\x95\xE3\x80\x82";
  int conclusions = 0;
  int compared = 0;
  for (size_t i = 0; i < 60; i++) {
    const Document& doc = documents()[i];
    std::string text = doc.text;
    if (i % 5 == 0) text += conclusion;
    for (VelmoraEngine* engine : {pair.gbk, pair.utf8}) {
      SCOPED_TRACE("document " + std::to_string(i) + (engine == pair.gbk ? ", GBK" : ", UTF-8"));
      if (engine == pair.gbk && !doc.gbkOnly) continue;
      std::string input = engine == pair.gbk ? gbk(text) : text;
      std::string title = engine == pair.gbk ? gbk(doc.title) : doc.title;
      VelmoraStructText structs[1] = {{title.c_str(), -1, 2}};
      const int32_t structCount = title.empty() ? 0 : 1;
      const int32_t length = static_cast<int32_t>(input.size());
      std::vector<char> out(65536);
      VelmoraReport* whole = nullptr;
      VelmoraReport* alone = nullptr;
      ASSERT_GE(Velmora_SummarizeReport(engine, input.data(), length, structs, structCount, 5, 0,
                                        20, out.data(), 65536, &whole),
                0)
          << Velmora_ErrorMessage(engine);
      // A null output with capacity 0 and a report asks for keywords alone. That request returns
      // 0.
      ASSERT_EQ(Velmora_SummarizeReport(engine, input.data(), length, structs, structCount, 5, 0,
                                        20, nullptr, 0, &alone),
                0)
          << Velmora_ErrorMessage(engine);
      ASSERT_NE(whole, nullptr);
      ASSERT_NE(alone, nullptr);
      // The UTF-8 engine runs all 60 documents and the GBK engine the 40 GBK-only ones, 100
      // comparisons against the threshold of more than 90.
      conclusions += whole->path == VELMORA_PATH_CONCLUSION ? 1 : 0;
      EXPECT_EQ(VELMORA_PATH_NONE, alone->path);
      EXPECT_EQ(0, alone->summaryLength);
      EXPECT_EQ(length, alone->textLength);
      EXPECT_EQ(0, alone->sentenceCount);
      EXPECT_EQ(nullptr, alone->sentences);
      EXPECT_EQ(0, alone->countWordCount + alone->spreadWordCount);
      EXPECT_EQ(VELMORA_KEYWORDS_MADE, whole->keywordState);
      EXPECT_EQ(whole->keywordState, alone->keywordState);
      ASSERT_EQ(whole->keywordCount, alone->keywordCount);
      for (int32_t k = 0; k < alone->keywordCount; k++) {
        EXPECT_EQ(std::string(whole->keywords[k].word), alone->keywords[k].word);
        EXPECT_EQ(whole->keywords[k].length, alone->keywords[k].length);
        EXPECT_EQ(whole->keywords[k].weight, alone->keywords[k].weight);
      }
      compared++;
      Velmora_FreeReport(whole);
      Velmora_FreeReport(alone);
    }
  }
  EXPECT_GT(conclusions, 10);
  EXPECT_GT(compared, 90);

  // No output asks for a report: without one, or with room named for an
  // output that is not there, the request is refused.
  VelmoraReport* report = nullptr;
  char out[64];
  struct Refused {
    const char* label;
    char* output;
    int32_t capacity;
    VelmoraReport** report;
  } refused[] = {{"no report", nullptr, 0, nullptr},
                 {"room without an output", nullptr, 64, &report},
                 {"an output without room", out, 0, &report}};
  for (const Refused& c : refused) {
    EXPECT_EQ(VELMORA_ERROR_BAD_ARGUMENT,
              Velmora_SummarizeReport(pair.gbk, "abc", 3, nullptr, 0, 5, 0, 10, c.output,
                                      c.capacity, c.report))
        << c.label;
    // A refused call must leave the caller's report pointer null.
    EXPECT_EQ(nullptr, report) << c.label;
  }
  EXPECT_EQ(VELMORA_ERROR_BAD_ARGUMENT,
            Velmora_Summarize(pair.gbk, "abc", 3, nullptr, 0, 5, 0, nullptr, 0));
}

// Velmora_Keywords: TF-IDF with every tag is the keywords-alone request;
// TextRank and a tag list cut with tags, which the report carries; the
// UTF-8 engine gives the GBK engine's words; unusable calls are named.
TEST(EngineHandles, KeywordsByMethodAndTags) {
  EnginePair pair;
  ASSERT_TRUE(pair.opened()) << Velmora_ErrorMessage(nullptr);
  int compared = 0;
  for (size_t i = 0; i < 30; i++) {
    const Document& doc = documents()[i];
    if (!doc.gbkOnly) continue;
    SCOPED_TRACE("document " + std::to_string(i));
    const std::string text = gbk(doc.text);
    const std::string title = gbk(doc.title);
    // Type 3 here, unlike the 2 used elsewhere. Both requests in a pair use the same type.
    VelmoraStructText structs[1] = {{title.c_str(), -1, 3}};
    const int32_t structCount = title.empty() ? 0 : 1;
    const int32_t length = static_cast<int32_t>(text.size());
    VelmoraReport* alone = nullptr;
    VelmoraReport* tfidf = nullptr;
    ASSERT_EQ(0, Velmora_SummarizeReport(pair.gbk, text.data(), length, structs, structCount, 5, 0,
                                         10, nullptr, 0, &alone));
    ASSERT_EQ(VELMORA_OK, Velmora_Keywords(pair.gbk, text.data(), length, structs, structCount,
                                           VELMORA_KEYWORDS_TFIDF, 10, "", &tfidf));
    ASSERT_EQ(alone->keywordCount, tfidf->keywordCount);
    EXPECT_EQ(VELMORA_PATH_NONE, tfidf->path);
    EXPECT_EQ(VELMORA_EMPTY_KEYWORDS_ONLY, tfidf->emptyReason);
    for (int32_t k = 0; k < tfidf->keywordCount; k++) {
      EXPECT_STREQ(alone->keywords[k].word, tfidf->keywords[k].word);
      EXPECT_EQ(alone->keywords[k].weight, tfidf->keywords[k].weight);
      // keywordTags holds one 8-byte slot per keyword. Keyword k's tag is the NUL-terminated
      // string at offset 8 * k. With TF-IDF and an empty tag list every slot is empty.
      EXPECT_STREQ("", tfidf->keywordTags + 8 * k);
    }
    Velmora_FreeReport(alone);
    Velmora_FreeReport(tfidf);

    struct Asked {
      int32_t method;
      const char* tags;
      // The trailing space keeps a tag from matching the start of a longer one, so "v" does not
      // match inside "vn ".
      const char* allowed;  // the tags a keyword may have, each followed by a space
    } asked[] = {{VELMORA_KEYWORDS_TEXTRANK, nullptr, nullptr},
                 {VELMORA_KEYWORDS_TEXTRANK, "ns,n,vn,v", "ns n vn v "},
                 {VELMORA_KEYWORDS_TFIDF, "n vn", "n vn "}};
    for (const Asked& a : asked) {
      SCOPED_TRACE(std::to_string(a.method) + " " + (a.tags != nullptr ? a.tags : "null"));
      VelmoraReport* gbkReport = nullptr;
      VelmoraReport* utf8Report = nullptr;
      ASSERT_EQ(VELMORA_OK, Velmora_Keywords(pair.gbk, text.data(), length, structs, structCount,
                                             a.method, 0, a.tags, &gbkReport));
      VelmoraStructText utf8Structs[1] = {{doc.title.c_str(), -1, 3}};
      ASSERT_EQ(VELMORA_OK, Velmora_Keywords(pair.utf8, doc.text.c_str(), -1, utf8Structs,
                                             structCount, a.method, 0, a.tags, &utf8Report));
      ASSERT_EQ(VELMORA_KEYWORDS_MADE, gbkReport->keywordState);
      EXPECT_GT(gbkReport->keywordCount, 0);
      EXPECT_LE(gbkReport->keywordCount, 100);
      ASSERT_EQ(gbkReport->keywordCount, utf8Report->keywordCount);
      for (int32_t k = 0; k < gbkReport->keywordCount; k++) {
        EXPECT_EQ(gbk(utf8Report->keywords[k].word), gbkReport->keywords[k].word);
        EXPECT_EQ(gbkReport->keywords[k].weight, utf8Report->keywords[k].weight);
        const std::string tag = gbkReport->keywordTags + 8 * k;
        EXPECT_EQ(tag, utf8Report->keywordTags + 8 * k);
        EXPECT_FALSE(tag.empty());
        if (a.allowed != nullptr) {
          EXPECT_NE(std::string(a.allowed).find(tag + " "), std::string::npos) << tag;
        }
        // Weights come in non-increasing order. With TextRank the first one is exactly 1.0.
        if (k > 0) {
          EXPECT_LE(gbkReport->keywords[k].weight, gbkReport->keywords[k - 1].weight);
        }
      }
      if (a.method == VELMORA_KEYWORDS_TEXTRANK) {
        EXPECT_EQ(1.0, gbkReport->keywords[0].weight);
      }
      Velmora_FreeReport(gbkReport);
      Velmora_FreeReport(utf8Report);
    }
    compared++;
  }
  EXPECT_GT(compared, 10);

  VelmoraReport* report = nullptr;
  struct Refused {
    const char* label;
    VelmoraEngine* engine;
    const char* text;
    int32_t method;
    int32_t count;
    const char* tags;
    VelmoraReport** report;
    int32_t code;
    const char* said;  // part of the message
  } refused[] = {
      {"no report", pair.gbk, "abc", VELMORA_KEYWORDS_TFIDF, 5, nullptr, nullptr,
       VELMORA_ERROR_BAD_ARGUMENT, "report"},
      {"null text", pair.gbk, nullptr, VELMORA_KEYWORDS_TFIDF, 5, nullptr, &report,
       VELMORA_ERROR_BAD_ARGUMENT, "null"},
      {"unknown method", pair.gbk, "abc", 2, 5, nullptr, &report, VELMORA_ERROR_BAD_ARGUMENT,
       "method 2"},
      {"negative count", pair.gbk, "abc", VELMORA_KEYWORDS_TEXTRANK, -1, nullptr, &report,
       VELMORA_ERROR_BAD_ARGUMENT, "negative"},
      {"tag too long", pair.gbk, "abc", VELMORA_KEYWORDS_TFIDF, 5, "n,abcdefgh", &report,
       VELMORA_ERROR_BAD_ARGUMENT, "allowTags"},
      {"tag not ASCII", pair.utf8, "abc", VELMORA_KEYWORDS_TEXTRANK, 5, "\xE5\x90\x8D", &report,
       VELMORA_ERROR_BAD_ARGUMENT, "allowTags"},
      {"bad UTF-8", pair.utf8, "ab\xC0\x80", VELMORA_KEYWORDS_TEXTRANK, 5, "n", &report,
       VELMORA_ERROR_BAD_ENCODING, "offset 2"},
  };
  for (const Refused& c : refused) {
    EXPECT_EQ(c.code, Velmora_Keywords(c.engine, c.text, 3, nullptr, 0, c.method, c.count, c.tags,
                                       c.report))
        << c.label;
    EXPECT_EQ(nullptr, report) << c.label;
    EXPECT_NE(std::string(Velmora_ErrorMessage(c.engine)).find(c.said), std::string::npos)
        << c.label << ": " << Velmora_ErrorMessage(c.engine);
    // A refused keyword call also sets the empty reason to refused, just as a refused summary
    // does.
    EXPECT_EQ(VELMORA_EMPTY_REFUSED, Velmora_EmptyReason(c.engine, nullptr)) << c.label;
  }
  EXPECT_EQ(VELMORA_ERROR_BAD_ARGUMENT,
            Velmora_Keywords(nullptr, "abc", 3, nullptr, 0, 0, 5, nullptr, &report));
  // A refused method leaves the next keyword reports as they were.
  VelmoraReport* after = nullptr;
  // The earlier calls that asked for tags must not leave any tags behind, so a summary report's
  // tag slots stay empty.
  const std::string text = gbk(documents()[1].text);
  ASSERT_EQ(0, Velmora_SummarizeReport(pair.gbk, text.c_str(), -1, nullptr, 0, 5, 0, 3, nullptr, 0,
                                       &after));
  ASSERT_GT(after->keywordCount, 0);
  EXPECT_STREQ("", after->keywordTags);
  Velmora_FreeReport(after);
}

// The five exports from several threads: whole documents one at a time, the
// same summaries as from one thread, and a document may pass from thread to
// thread between calls.
TEST(DefaultEngine, ThreadsTakeWholeDocumentsInTurn) {
  ASSERT_EQ(Velmora_Initialize(), 0);
  std::vector<std::string> texts, titles;
  for (size_t i = 0; i < 60; i++) {
    if (!documents()[i].gbkOnly) continue;
    texts.push_back(gbk(documents()[i].text));
    titles.push_back(gbk(documents()[i].title));
  }
  auto summarize = [](const std::string& text, const std::string& title) {
    // Velmora_End takes a writable buffer, so each call gets a fresh NUL-terminated copy of the
    // text.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    std::vector<char> out(32768);
    // Begin, AddStruData and End make one document. The threads below run this sequence at the
    // same time and must still get the single-thread summaries.
    Velmora_Begin();
    Velmora_AddStruData(title.c_str(), 2);
    int32_t n = Velmora_End(buffer.data(), out.data(), 32768, 5, 0);
    return std::string(out.data(), n > 0 ? static_cast<size_t>(n) : 0);
  };
  std::vector<std::string> alone;
  for (size_t i = 0; i < texts.size(); i++) alone.push_back(summarize(texts[i], titles[i]));

  std::vector<std::vector<std::string>> together(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < texts.size(); k++) {
        // Thread t starts 7 * t documents in. The comparison below uses the same index to find the
        // matching single-thread result.
        size_t i = (k + static_cast<size_t>(t) * 7) % texts.size();
        together[t].push_back(summarize(texts[i], titles[i]));
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; t++)
    for (size_t k = 0; k < texts.size(); k++)
      EXPECT_EQ(together[t][k], alone[(k + static_cast<size_t>(t) * 7) % texts.size()])
          << "thread " << t << " document " << k;

  // Begun on one thread, ended on another.
  std::vector<char> buffer(texts[0].begin(), texts[0].end());
  buffer.push_back('\0');
  std::vector<char> out(32768);
  // The document begun and given its title on one thread is ended on another. That requires the
  // state kept between these calls not to belong to the calling thread.
  std::thread([&] {
    Velmora_Begin();
    Velmora_AddStruData(titles[0].c_str(), 2);
  }).join();
  int32_t n = 0;
  std::thread([&] { n = Velmora_End(buffer.data(), out.data(), 32768, 5, 0); }).join();
  EXPECT_EQ(std::string(out.data(), n > 0 ? static_cast<size_t>(n) : 0), alone[0]);
  EXPECT_EQ(Velmora_ShutDown(), 0);
}

// Run in a process of its own (see the test list): the first engine of a
// process loads the dictionary.
TEST(FreshProcess, DictionaryFailuresNameTheFolder) {
  velmora::TempFolder empty("velmora_nodict");
  std::string missing = (empty.path() / "system").string();
  // A non-null placeholder lets the check below prove that a failed open sets the handle back to
  // null.
  VelmoraEngine* engine = reinterpret_cast<VelmoraEngine*>(&empty);
  EXPECT_EQ(Velmora_Open(missing.c_str(), VELMORA_UTF8, &engine), VELMORA_ERROR_DICTIONARY_MISSING);
  EXPECT_EQ(engine, nullptr);
  std::string why = Velmora_ErrorMessage(nullptr);
  EXPECT_NE(why.find(missing), std::string::npos) << why;
  // The reason is the calling thread's.
  std::string elsewhere = "unset";
  // The message is kept per thread, so a fresh thread reads an empty one.
  std::thread([&] { elsewhere = Velmora_ErrorMessage(nullptr); }).join();
  EXPECT_EQ(elsewhere, "");

  EXPECT_EQ(Velmora_Open(nullptr, 7, &engine), VELMORA_ERROR_BAD_ARGUMENT);
  EXPECT_NE(std::string(Velmora_ErrorMessage(nullptr)).find("encoding 7"), std::string::npos);

  // This first successful open loads the dictionary. Later opens are compared against that folder.
  ASSERT_EQ(Velmora_Open(dictionaryFolder().c_str(), VELMORA_GBK, &engine), VELMORA_OK);
  // One dictionary a process: another folder is refused while it is in use,
  // the same folder (with a trailing separator) is not.
  VelmoraEngine* other = nullptr;
  EXPECT_EQ(Velmora_Open(missing.c_str(), VELMORA_GBK, &other), VELMORA_ERROR_DICTIONARY_IN_USE);
  EXPECT_NE(std::string(Velmora_ErrorMessage(nullptr)).find(dictionaryFolder()), std::string::npos);
  // A trailing separator names the same folder and is accepted. The missing folder above was
  // refused with a message naming the loaded one.
  ASSERT_EQ(Velmora_Open((dictionaryFolder() + "/").c_str(), VELMORA_GBK, &other), VELMORA_OK);
  // The default engine shares the loaded dictionary while engines are open.
  EXPECT_EQ(Velmora_Initialize(), 0);
  Velmora_Close(other);
  Velmora_Close(engine);
  Velmora_ShutDown();
}

}  // namespace
