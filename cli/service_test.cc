// The service's requests without a network (cli/service/service.h): the answer of
// each endpoint against the command's own work on the same JSONL line, the
// body's fields and each kind of failure, the engine pool's queue, and the
// segment cut against `velmora segment`'s. Every wait is on a condition the
// pool reports, never on time.
#include "cli/service/service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/job/json.h"
#include "cli/job/run_job.h"
#include "cli/job/task.h"
#include "cli/options.h"
#include "cli/settings_from_options.h"

namespace velmora_cli {
namespace {

// The content type given to answer() for every request meant to be read as JSON; the refusal cases
// that test the type pass their own strings instead.
const char kJson[] = "application/json";

// A short result fails the current test with openEngines' message but is still returned, so the
// caller goes on with however many engines did open.
std::vector<Engine> engines(int count) {
  std::string error;
  std::vector<Engine> opened = openEngines(count, &error);
  EXPECT_EQ(opened.size(), static_cast<size_t>(count)) << error;
  return opened;
}

// Read in binary from samples/utf8/ under the working directory, so line endings reach the service
// unchanged; a missing or empty file fails the test with its name and yields an empty string.
std::string sample(const std::string& name) {
  std::ifstream in("samples/utf8/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

// The text as a quoted JSON string, ready to be spliced into a request body.
std::string jsonText(const std::string& text) {
  std::string out;
  writeJsonString(text, &out);
  return out;
}

// What the command writes for `line` given `args` after "velmora".
std::string commandLine(VelmoraEngine* engine, const std::vector<std::string>& args,
                        const std::string& line) {
  // The program name goes first so that argv has the shape of a real command line before
  // parseOptions reads it.
  std::vector<std::string> argv = {"velmora"};
  argv.insert(argv.end(), args.begin(), args.end());
  Options o;
  std::string error;
  EXPECT_TRUE(parseOptions(argv, &o, &error)) << error;
  // The whole request body becomes one JSONL record named "request", the same source name the
  // refusal cases expect in the service's error records.
  Task task;
  task.kind = Task::kJsonLine;
  task.name = "request";
  task.payload = line;
  task.size = line.size();
  // Only the output is returned, and it is compared byte for byte with the reply body, so any
  // difference in field order or trailing newline fails.
  return runJob(engine, task, settingsOf(o)).output;
}

class ServiceTest : public ::testing::Test {
 protected:
  // One service and one command-side engine serve the whole suite. Later tests rely on these
  // limits: the over-the-limit body is built just past 100000 bytes, and the threads test keeps
  // its waiters within the queue of 8.
  static void SetUpTestSuite() {
    ServiceLimits limits;
    limits.queue = 8;
    limits.bodyLimit = 100000;
    service_ = new Service(engines(2), limits);
    // Any message from openEngine stays in error_, which AnswersAsTheCommandWritesTheLine prints
    // when this engine is not usable.
    own_ = new Engine(openEngine(&error_, false));
  }
  static void TearDownTestSuite() {
    delete service_;
    delete own_;
  }

  static Service* service_;
  static Engine* own_;  // the command's side of each comparison
  static std::string error_;
};

Service* ServiceTest::service_ = nullptr;
Engine* ServiceTest::own_ = nullptr;
std::string ServiceTest::error_;

// A body and the command-line options that mean the same.
struct SameAsCommand {
  Endpoint endpoint;
  // For example ",\"sentences\":2" gives the body {"text":"…","sentences":2}.
  std::string options;  // JSON members after the text, each with a leading comma
  std::vector<std::string> args;
};

TEST_F(ServiceTest, AnswersAsTheCommandWritesTheLine) {
  // Stops the test before any comparison when the command's engine failed to open.
  ASSERT_TRUE(*own_) << error_;
  // Besides the plain options, these cases expect some members to leave the answer as the default.
  // In summarize, "explain":null, an unknown "k", "mode":"exact" and "mode":null all act this way.
  // In keywords, "mode":7 and "sentences":"x" are ignored.
  const SameAsCommand cases[] = {
      {Endpoint::kSummarize, "", {"summarize", "--jsonl"}},
      {Endpoint::kSummarize, ",\"sentences\":2", {"summarize", "--jsonl", "-n", "2"}},
      {Endpoint::kSummarize, ",\"percent\":30", {"summarize", "--jsonl", "-p", "30"}},
      {Endpoint::kSummarize, ",\"percent\":1", {"summarize", "--jsonl", "-p", "1"}},
      {Endpoint::kSummarize,
       ",\"id\":\"a\",\"struct\":[[\"茶山\",5]],\"sentences\":3",
       {"summarize", "--jsonl", "-n", "3"}},
      {Endpoint::kSummarize,
       ",\"explain\":true,\"sentences\":4",
       {"summarize", "--jsonl", "--explain", "-n", "4"}},
      {Endpoint::kSummarize, ",\"explain\":null,\"k\":\"x\"", {"summarize", "--jsonl"}},
      {Endpoint::kSummarize, ",\"mode\":\"reader\"", {"summarize", "--jsonl", "--mode", "reader"}},
      {Endpoint::kSummarize,
       ",\"mode\":\"reader\",\"explain\":true,\"percent\":30",
       {"summarize", "--jsonl", "--mode", "reader", "--explain", "-p", "30"}},
      {Endpoint::kSummarize, ",\"mode\":\"exact\"", {"summarize", "--jsonl"}},
      {Endpoint::kSummarize, ",\"mode\":null", {"summarize", "--jsonl"}},
      {Endpoint::kKeywords, ",\"mode\":7", {"keywords", "--jsonl"}},
      {Endpoint::kKeywords, "", {"keywords", "--jsonl"}},
      {Endpoint::kKeywords,
       ",\"id\":[1],\"struct\":[[\"量子计算\",3]],\"k\":100",
       {"keywords", "--jsonl", "-k", "100"}},
      {Endpoint::kKeywords, ",\"sentences\":\"x\",\"k\":3", {"keywords", "--jsonl", "-k", "3"}},
  };
  // Each case runs on all four samples, so every option is checked against texts of different
  // shapes.
  for (const char* name : {"news.txt", "tea.txt", "report.txt", "transit.txt"}) {
    std::string text = sample(name);
    for (const SameAsCommand& c : cases) {
      std::string body = "{\"text\":" + jsonText(text) + c.options + "}";
      Reply reply = service_->answer(c.endpoint, kJson, body);
      EXPECT_EQ(reply.status(), 200) << name << c.options << reply.body;
      // The command is given the very body the service got, as its JSONL line, so both sides read
      // the same text and members.
      EXPECT_EQ(reply.body, commandLine(own_->get(), c.args, body)) << name << c.options;
    }
  }
}

// One request the service must refuse, with the kind of failure it must report and the words it
// must give.
struct Refusal {
  const char* what;
  Endpoint endpoint;
  const char* contentType;
  std::string body;
  Failure failure;
  std::string words;  // in the error; the whole body when it starts with '{'
};

TEST_F(ServiceTest, RefusesEachFaultWithItsKind) {
  // Some cases pin the order of the checks. When both sizes are given, that is refused before
  // either one's type is checked. A segment body has its "sentences" checked as a summary's would
  // be. Only the no-text and bad-struct cases expect a whole JSONL error record, with the id
  // copied from the body or null when it has none. The over-the-limit body is 100000 letters plus
  // 12 bytes of wrapping, so it is 100012 bytes against the limit of 100000.
  const Refusal cases[] = {
      {"malformed JSON", Endpoint::kSummarize, kJson, "{\"text\": ", Failure::kBadRequest,
       "invalid JSON"},
      {"not an object", Endpoint::kSummarize, kJson, "[\"x\"]", Failure::kBadRequest,
       "the body is not a JSON object"},
      {"sentences as a string", Endpoint::kSummarize, kJson,
       "{\"text\": \"x\", \"sentences\": \"3\"}", Failure::kBadRequest,
       "\"sentences\" is not a number"},
      {"sentences out of range", Endpoint::kSummarize, kJson,
       "{\"text\": \"x\", \"sentences\": 21}", Failure::kBadRequest, "give 1 to 20"},
      {"sentences not whole", Endpoint::kSummarize, kJson, "{\"text\": \"x\", \"sentences\": 2.0}",
       Failure::kBadRequest, "invalid sentence count '2.0'"},
      {"percent as null", Endpoint::kSummarize, kJson, "{\"text\": \"x\", \"percent\": null}",
       Failure::kBadRequest, "\"percent\" is not a number"},
      {"both sizes, before their types", Endpoint::kSummarize, kJson,
       "{\"text\": \"x\", \"sentences\": \"a\", \"percent\": \"b\"}", Failure::kBadRequest,
       "give \"sentences\" or \"percent\", not both"},
      {"explain as a number", Endpoint::kSummarize, kJson, "{\"text\": \"x\", \"explain\": 1}",
       Failure::kBadRequest, "\"explain\" is not true or false"},
      {"mode unknown", Endpoint::kSummarize, kJson, "{\"text\": \"x\", \"mode\": \"fast\"}",
       Failure::kBadRequest, "invalid mode 'fast': give exact or reader"},
      {"mode as a number", Endpoint::kSummarize, kJson, "{\"text\": \"x\", \"mode\": 1}",
       Failure::kBadRequest, "\"mode\" is not \"exact\" or \"reader\""},
      {"mode as true", Endpoint::kSummarize, kJson, "{\"text\": \"x\", \"mode\": true}",
       Failure::kBadRequest, "\"mode\" is not \"exact\" or \"reader\""},
      {"k as a string", Endpoint::kKeywords, kJson, "{\"text\": \"x\", \"k\": \"3\"}",
       Failure::kBadRequest, "\"k\" is not a number"},
      {"k out of range", Endpoint::kKeywords, kJson, "{\"text\": \"x\", \"k\": 0}",
       Failure::kBadRequest, "give 1 to 100"},
      {"a segment body is read as a summary's", Endpoint::kSegment, kJson,
       "{\"text\": \"x\", \"sentences\": 21}", Failure::kBadRequest, "give 1 to 20"},
      {"no text", Endpoint::kSummarize, kJson, "{\"id\": 5}", Failure::kBadRequest,
       "{\"id\":5,\"source\":\"request\",\"error\":\"no \\\"text\\\" string\",\"version\":1}\n"},
      {"bad struct", Endpoint::kSegment, kJson, "{\"text\": \"x\", \"struct\": 3}",
       Failure::kBadRequest,
       "{\"id\":null,\"source\":\"request\",\"error\":\"\\\"struct\\\" is not an array of [text, "
       "weight] pairs\",\"version\":1}\n"},
      {"NUL in text", Endpoint::kKeywords, kJson, "{\"text\": \"a\\u0000b\"}", Failure::kBadRequest,
       "NUL character"},
      {"plain text", Endpoint::kSummarize, "text/plain", "{\"text\": \"x\"}",
       Failure::kUnsupportedType, "Content-Type: application/json"},
      {"no type", Endpoint::kSegment, "", "{\"text\": \"x\"}", Failure::kUnsupportedType,
       "Content-Type"},
      {"over the limit", Endpoint::kSummarize, kJson,
       "{\"text\": \"" + std::string(100000, 'a') + "\"}", Failure::kTooLarge, "--body-limit"},
  };
  for (const Refusal& c : cases) {
    Reply reply = service_->answer(c.endpoint, c.contentType, c.body);
    EXPECT_EQ(reply.failure, c.failure) << c.what << ": " << reply.body;
    // Words starting with '{' are the exact reply body; any other words need only appear inside
    // the "error" member.
    if (c.words[0] == '{') {
      EXPECT_EQ(reply.body, c.words) << c.what;
      continue;
    }
    JsonValue error;
    std::string why;
    // Every other refusal must still be valid JSON with an "error" member.
    ASSERT_TRUE(parseJson(reply.body, &error, &why)) << c.what;
    ASSERT_NE(error.find("error"), nullptr) << c.what;
    EXPECT_NE(error.find("error")->text.find(c.words), std::string::npos)
        << c.what << ": " << reply.body;
  }
  // The type says JSON in any case, with parameters.
  EXPECT_TRUE(isJsonType("Application/JSON; charset=utf-8"));
  // The type check is not a prefix match: a longer subtype is refused.
  EXPECT_FALSE(isJsonType("application/jsonx"));
}

// A body field out of range is refused in its option's words, as the
// command refuses the same value on its command line.
TEST_F(ServiceTest, BodyFieldsAreRefusedAsTheirOptions) {
  // One body member together with the command-line option that sets the same value.
  struct Field {
    Endpoint endpoint;
    const char* name;
    std::vector<std::string> args;  // the command and the option, its value appended
  };
  const Field fields[] = {
      {Endpoint::kSummarize, "sentences", {"summarize", "--jsonl", "--sentences"}},
      {Endpoint::kSegment, "sentences", {"summarize", "--jsonl", "--sentences"}},
      {Endpoint::kSummarize, "percent", {"summarize", "--jsonl", "--percent"}},
      {Endpoint::kKeywords, "k", {"keywords", "--jsonl", "--keywords"}},
  };
  // Values at and past each range's edges, negative zero, fractional and exponent forms, and a
  // 20-digit number beyond the 64-bit range, each tried against every field.
  std::vector<std::string> values = {
      "0", "21", "101", "-1", "-0", "2.0", "1e1", "1E+1", "99999999999999999999"};
  // Longer than the command's message holds.
  values.push_back(std::string(300, '7'));
  for (const Field& f : fields) {
    for (const std::string& value : values) {
      std::vector<std::string> argv = {"velmora"};
      argv.insert(argv.end(), f.args.begin(), f.args.end());
      argv.push_back(value);
      Options o;
      std::string commandError;
      // Only the values the command refuses are compared, since those are the ones with a message
      // to match.
      if (parseOptions(argv, &o, &commandError)) continue;  // in range for this option
      Reply reply = service_->answer(
          f.endpoint, kJson, std::string("{\"text\":\"x\",\"") + f.name + "\":" + value + "}");
      EXPECT_EQ(reply.failure, Failure::kBadRequest) << f.name << " " << value;
      // The reply must be exactly the command's message wrapped by errorObject; with the 300-digit
      // value, both sides must cut the message in the same way.
      EXPECT_EQ(reply.body, errorObject(commandError)) << f.name << " " << value;
    }
  }
}

// Each Failure kind maps to a fixed HTTP status, with kNone giving 200.
TEST(FailureTest, EachKindHasItsStatus) {
  const std::pair<Failure, int> cases[] = {
      {Failure::kNone, 200},     {Failure::kBadRequest, 400}, {Failure::kUnsupportedType, 415},
      {Failure::kTooLarge, 413}, {Failure::kBusy, 503},       {Failure::kServerFault, 500},
  };
  for (const auto& c : cases) EXPECT_EQ(httpStatus(c.first), c.second);
}

// A mode the body names is refused in the words --mode refuses it in.
TEST_F(ServiceTest, ModeIsRefusedAsTheOption) {
  // Near misses of a valid mode: a different word, different case, an empty string, a trailing
  // space and non-ASCII text. The command's --mode must refuse each one before the service's words
  // are compared with its message.
  for (const char* value : {"fast", "Reader", "", "exact ", "读者"}) {
    Options o;
    std::string commandError;
    EXPECT_FALSE(
        parseOptions({"velmora", "summarize", "--jsonl", "--mode", value}, &o, &commandError))
        << value;
    Reply reply =
        service_->answer(Endpoint::kSummarize, kJson,
                         std::string("{\"text\":\"x\",\"mode\":") + jsonText(value) + "}");
    EXPECT_EQ(reply.failure, Failure::kBadRequest) << value;
    EXPECT_EQ(reply.body, errorObject(commandError)) << value;
  }
}

// An empty summary is an answer: its note in the library's words, the
// reason's name, and the body field that gives a summary.
TEST_F(ServiceTest, EmptySummaryIsAnAnswerWithItsReasonAndHint) {
  struct Case {
    const char* body;
    const char* reason;
    const char* hint;  // null: none
  };
  // The expected empty_reason and hint for each body; "mode":null is read as the exact mode, so it
  // gets the same reason and hint as no mode at all.
  const Case cases[] = {
      {"{\"text\": \"短\"}", "few_full_stops", "\"hint\":{\"mode\":\"reader\"}"},
      {"{\"text\": \"今天天气很好。明天下雨。\"}", "no_sentence", "\"hint\":{\"mode\":\"reader\"}"},
      {"{\"text\": \"今天天气很好。明天下雨。\", \"mode\": null}", "no_sentence",
       "\"hint\":{\"mode\":\"reader\"}"},
      {"{\"text\": \" ！？ \", \"mode\": \"reader\"}", "no_text", nullptr},
  };
  for (const Case& c : cases) {
    Reply reply = service_->answer(Endpoint::kSummarize, kJson, c.body);
    EXPECT_EQ(reply.failure, Failure::kNone) << c.body;
    JsonValue answer;
    std::string why;
    ASSERT_TRUE(parseJson(reply.body, &answer, &why)) << reply.body;
    ASSERT_NE(answer.find("empty_reason"), nullptr) << reply.body;
    EXPECT_EQ(answer.find("empty_reason")->text, c.reason) << reply.body;
    ASSERT_NE(answer.find("note"), nullptr) << reply.body;
    EXPECT_EQ(answer.find("note")->text.rfind("empty summary: ", 0), 0u) << reply.body;
    // A hint must appear exactly when the case names one; the reader-mode case must have none.
    EXPECT_EQ(c.hint != nullptr, reply.body.find("\"hint\":") != std::string::npos) << reply.body;
    if (c.hint != nullptr) {
      EXPECT_NE(reply.body.find(c.hint), std::string::npos) << reply.body;
    }
  }
  // The reader mode gives a short text the summary the exact mode cannot.
  Reply reader =
      service_->answer(Endpoint::kSummarize, kJson, "{\"text\": \"短\", \"mode\": \"reader\"}");
  EXPECT_NE(reader.body.find("\"summary\":\"短\""), std::string::npos) << reader.body;
  EXPECT_EQ(reader.body.find("empty_reason"), std::string::npos) << reader.body;
}

// Texts and the words `velmora segment` gives for each line.
struct SegmentCase {
  std::string text;
  std::vector<std::vector<std::string>> lines;
};

TEST_F(ServiceTest, SegmentKeepsTheCommandsBlankTokensAndCharactersGbkLacks) {
  // Each space and a tab stay separate tokens, and an emoji stays a token. A leading byte-order
  // mark is dropped. A CRLF ends a line, and a final newline ends an empty second line without
  // opening a third. An empty text gives no lines at all.
  const SegmentCase cases[] = {
      {"我们  去 公园😀", {{"我们", " ", " ", "去", " ", "公园", "😀"}}},
      {"今天天气很好。\n我们去公园", {{"今天天气", "很", "好", "。"}, {"我们", "去", "公园"}}},
      {"\xEF\xBB\xBF我们\r\n\n", {{"我们"}, {}}},
      {"", {}},
      {"\t去", {{"\t", "去"}}},
  };
  for (const SegmentCase& c : cases) {
    Reply reply =
        service_->answer(Endpoint::kSegment, kJson, "{\"id\":7,\"text\":" + jsonText(c.text) + "}");
    ASSERT_EQ(reply.failure, Failure::kNone) << reply.body;
    JsonValue answer;
    std::string error;
    ASSERT_TRUE(parseJson(reply.body, &answer, &error)) << error;
    // The numeric id comes back as the text "7", as the JSON parser holds it.
    EXPECT_EQ(answer.find("id")->text, "7");
    std::vector<std::vector<std::string>> lines;
    for (const JsonValue& line : answer.find("lines")->items) {
      lines.emplace_back();
      for (const JsonValue& word : line.items) lines.back().push_back(word.text);
    }
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(EnginePoolTest, WaitersAllGetAnEngineAndTheQueueHasItsLimit) {
  // One engine and room for two waiters, so the third waiter's refusal can be reached.
  EnginePool pool(engines(1), 2);
  // Holding the only engine makes every later take() wait or be refused.
  EnginePool::Lease held = pool.take();
  ASSERT_TRUE(held);
  std::mutex lock;
  std::vector<std::string> order;
  // Each waiter records its name when its lease is granted, or "refused" when it is not; the mutex
  // guards `order` across the threads.
  auto waiter = [&](const char* name) {
    EnginePool::Lease lease = pool.take();
    std::lock_guard<std::mutex> hold(lock);
    order.push_back(lease ? name : "refused");
  };
  std::thread first(waiter, "first");
  // Waits until the first thread is blocked in take(), so the count of waiters is known before the
  // second thread starts.
  pool.awaitWaiting(1);
  std::thread second(waiter, "second");
  pool.awaitWaiting(2);
  // Two wait: a third is refused at once.
  EXPECT_FALSE(pool.take());
  EXPECT_EQ(pool.waiting(), 2u);
  { EnginePool::Lease done = std::move(held); }
  first.join();
  second.join();
  // Which waiter wakes first is the system's choice.
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  // Everything was given back: the one engine is free again.
  EXPECT_TRUE(pool.take());
}

// With a queue of zero, a request is refused with kBusy as soon as every engine is taken, instead
// of waiting.
TEST(EnginePoolTest, ANoQueuePoolRefusesWhenEveryEngineIsBusy) {
  ServiceLimits limits;
  limits.queue = 0;
  Service service(engines(1), limits);
  const std::string body = "{\"text\": \"今天天气很好。\"}";
  {
    // The service's own pool is held directly, so answer() finds no free engine.
    EnginePool::Lease held = service.engines().take();
    ASSERT_TRUE(held);
    Reply busy = service.answer(Endpoint::kSegment, kJson, body);
    EXPECT_EQ(busy.failure, Failure::kBusy);
    EXPECT_EQ(busy.body,
              "{\"error\":\"too many requests are waiting: try again later\",\"version\":1}\n");
    // A bad body is refused before it would wait.
    EXPECT_EQ(service.answer(Endpoint::kSegment, kJson, "{").failure, Failure::kBadRequest);
  }
  // Once the held lease is gone, the same body is answered.
  EXPECT_EQ(service.answer(Endpoint::kSegment, kJson, body).failure, Failure::kNone);
}

TEST_F(ServiceTest, ThreadsShareThePoolAndGetTheSerialAnswers) {
  std::vector<std::string> bodies;
  for (const char* name : {"news.txt", "tea.txt", "report.txt", "transit.txt"}) {
    bodies.push_back("{\"text\":" + jsonText(sample(name)) + ",\"explain\":true}");
  }
  // The expected answers are computed one at a time before any thread starts.
  std::vector<std::string> want;
  for (const std::string& body : bodies) {
    want.push_back(service_->answer(Endpoint::kSummarize, kJson, body).body);
  }
  // Six threads on two engines: at most four wait, within the queue of eight.
  const int kThreads = 6, kRounds = 5;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; r++) {
        // (t + r) % 4 spreads the samples across threads; for example t=5, r=2 gives 7 % 4 = 3,
        // transit.txt.
        size_t which = static_cast<size_t>(t + r) % bodies.size();
        // Each thread writes only its own entry of `got`, which was sized before the threads
        // started, so no two threads touch the same vector.
        got[static_cast<size_t>(t)].push_back(
            service_->answer(Endpoint::kSummarize, kJson, bodies[which]).body);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; t++) {
    for (int r = 0; r < kRounds; r++) {
      size_t which = static_cast<size_t>(t + r) % bodies.size();
      EXPECT_EQ(got[static_cast<size_t>(t)][static_cast<size_t>(r)], want[which]);
    }
  }
}

}  // namespace
}  // namespace velmora_cli
