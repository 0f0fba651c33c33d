// The worker pool: its policy with fake workers driven step by step, the
// wire format, and one run with real worker processes that crash and are
// killed. Built natively and with MinGW; on Windows the test program is also
// the workers' program (see main).
#include "cli/workers/pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/system/host.h"
#include "cli/workers/process.h"
#include "cli/workers/wire.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/workers/pipe.h"
#include "cli/workers/worker_process_posix.h"
#else
#include <process.h>
#endif

namespace velmora_cli {
namespace {

// Workers in one process: what the pool sends is kept per slot, and the
// test says what each worker does next.
class FakeWorkers : public WorkerLink {
 public:
  struct Worker {
    bool running = false;
    std::vector<std::string> tasks;  // as received
    size_t taken = 0, answered = 0;
    FrameReader reader;
  };

  int startsRefused = 0;  // the next starts that fail
  std::vector<Worker> workers;
  std::vector<std::string> stops;
  size_t largestHeld = 0;

  explicit FakeWorkers(int slots) : workers(static_cast<size_t>(slots)) {}

  bool start(int slot, std::string* error) override {
    if (startsRefused > 0) {
      startsRefused--;
      *error = "refused";
      return false;
    }
    workers[static_cast<size_t>(slot)] = Worker();
    workers[static_cast<size_t>(slot)].running = true;
    return true;
  }

  void send(int slot, const std::string& header,
            const std::shared_ptr<const std::string>& body) override {
    Worker& w = workers[static_cast<size_t>(slot)];
    EXPECT_TRUE(w.running);
    w.reader.add(header.data(), header.size());
    w.reader.add(body->data(), body->size());
    FrameKind kind;
    std::string task;
    while (w.reader.next(&kind, &task)) {
      EXPECT_EQ(kind, FrameKind::kTask);
      w.tasks.push_back(task);
    }
    largestHeld = std::max(largestHeld, w.tasks.size() - w.answered);
  }

  std::string stop(int slot) override {
    workers[static_cast<size_t>(slot)].running = false;
    stops.push_back(std::to_string(slot));
    return "killed";
  }
};

enum Action {
  kSubmit,   // `n` more tasks
  kTake,     // the worker starts on its next task
  kAnswer,   // ... and answers it (taking it first when it has not)
  kPartial,  // takes it and writes half of its result
  kGarbage,  // writes bytes that are no frame
  kDie,      // the worker ends
};

struct Step {
  Action action;
  int n;  // slot, or tasks for kSubmit
};

// Drives a pool over `tasks` by `steps`, then to the end: every task left
// is submitted, and each running worker in turn answers its next task. A
// task named "crash..." ends every worker that starts on it.
struct PoolRun {
  PoolRun(int slots, size_t perWorker, int startLimit = -1) : fakes(slots) {
    PoolPlan plan;
    plan.workers = slots;
    plan.tasksPerWorker = perWorker;
    plan.startLimit = startLimit;
    pool.reset(new Pool(
        plan, &fakes, [this](uint64_t id, std::string r) { results[id] = r; },
        [](const std::string& task, const std::string& why) { return "lost " + task + ": " + why; },
        [](const std::string& task) { return "here:" + task; },
        [this](const std::string& note) { notes.push_back(note); }));
    pool->start();
  }

  void submit(int n) {
    for (; n > 0 && submitted < tasks.size(); n--) pool->submit(tasks[submitted++]);
  }

  void take(int slot) {
    FakeWorkers::Worker& w = fakes.workers[static_cast<size_t>(slot)];
    ASSERT_LT(w.taken, w.tasks.size());
    w.taken++;
    std::string frame = frameHeader(FrameKind::kTaken, 0);
    pool->received(slot, frame.data(), frame.size());
  }

  std::string resultFrame(int slot) {
    FakeWorkers::Worker& w = fakes.workers[static_cast<size_t>(slot)];
    std::string result = "r:" + w.tasks[w.answered];
    return frameHeader(FrameKind::kResult, result.size()) + result;
  }

  void answer(int slot) {
    FakeWorkers::Worker& w = fakes.workers[static_cast<size_t>(slot)];
    if (w.taken == w.answered) take(slot);
    if (w.tasks[w.answered].compare(0, 5, "crash") == 0) {
      pool->ended(slot);
      return;
    }
    std::string frame = resultFrame(slot);
    w.answered++;
    // In two pieces, the first cut inside the header.
    pool->received(slot, frame.data(), 4);
    pool->received(slot, frame.data() + 4, frame.size() - 4);
  }

  void apply(const Step& s) {
    switch (s.action) {
      case kSubmit:
        submit(s.n);
        break;
      case kTake:
        take(s.n);
        break;
      case kAnswer:
        answer(s.n);
        break;
      case kPartial: {
        take(s.n);
        std::string frame = resultFrame(s.n);
        pool->received(s.n, frame.data(), frame.size() / 2);
        break;
      }
      case kGarbage:
        pool->received(s.n, "\x7Fjunk.....", 10);
        break;
      case kDie:
        pool->ended(s.n);
        break;
    }
  }

  void finish() {
    for (int rounds = 0; rounds < 10000; rounds++) {
      while (submitted < tasks.size() && pool->hasRoom()) submit(1);
      if (submitted == tasks.size() && pool->idle()) break;
      for (size_t i = 0; i < fakes.workers.size(); i++) {
        FakeWorkers::Worker& w = fakes.workers[i];
        if (w.running && w.answered < w.tasks.size()) {
          answer(static_cast<int>(i));
          break;
        }
      }
    }
    ASSERT_TRUE(pool->idle());
    pool->stop();
  }

  FakeWorkers fakes;
  std::unique_ptr<Pool> pool;
  std::vector<std::string> tasks;
  size_t submitted = 0;
  std::map<uint64_t, std::string> results;
  std::vector<std::string> notes;
};

struct PolicyCase {
  const char* label;
  int workers;
  size_t perWorker;
  std::vector<std::string> tasks;
  std::vector<Step> steps;
  // Per task: "r" its worker's result, "here" computed in this process,
  // "lost" failed as having ended two workers.
  std::vector<std::string> expected;
};

TEST(PoolTest, OnlyADocumentThatEndedTwoWorkersFails) {
  const std::vector<std::string> abc = {"a", "b", "c"};
  const PolicyCase cases[] = {
      {"dies before reading", 1, 4, abc, {{kSubmit, 3}, {kDie, 0}}, {"r", "r", "r"}},
      {"dies mid-task", 1, 4, abc, {{kSubmit, 3}, {kTake, 0}, {kDie, 0}}, {"r", "r", "r"}},
      {"ends twice on one task",
       1,
       4,
       abc,
       {{kSubmit, 3}, {kTake, 0}, {kDie, 0}, {kTake, 0}, {kDie, 0}},
       {"lost", "r", "r"}},
      {"dies after part of a result",
       1,
       4,
       abc,
       {{kSubmit, 3}, {kAnswer, 0}, {kPartial, 0}, {kDie, 0}, {kPartial, 0}, {kDie, 0}},
       {"r", "lost", "r"}},
      {"writes garbage", 1, 4, abc, {{kSubmit, 3}, {kGarbage, 0}}, {"r", "r", "r"}},
      {"dies while idle",
       2,
       4,
       abc,
       {{kSubmit, 1}, {kAnswer, 0}, {kDie, 0}, {kDie, 1}, {kSubmit, 2}},
       {"r", "r", "r"}},
      {"dies at start-up until the slot is left empty",
       1,
       4,
       abc,
       {{kSubmit, 3}, {kDie, 0}, {kDie, 0}, {kDie, 0}},
       {"here", "here", "here"}},
      {"several dead at once, each on a task",
       3,
       2,
       {"a", "b", "c", "d", "e", "f"},
       {{kSubmit, 6}, {kTake, 0}, {kTake, 1}, {kTake, 2}, {kDie, 2}, {kDie, 0}, {kDie, 1}},
       {"r", "r", "r", "r", "r", "r"}},
      {"a document that ends every worker",
       3,
       8,
       {"a", "crash", "c", "d", "e", "f", "g"},
       {},
       {"r", "lost", "r", "r", "r", "r", "r"}},
      {"tasks queued behind a crash",
       1,
       8,
       {"a", "crash1", "c", "crash2", "e", "f"},
       {},
       {"r", "lost", "r", "lost", "r", "r"}},
      {"one in flight per worker", 2, 1, {"a", "crash", "c", "d"}, {}, {"r", "lost", "r", "r"}},
  };
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(c.label);
    PoolRun run(c.workers, c.perWorker);
    run.tasks = c.tasks;
    for (const Step& s : c.steps) run.apply(s);
    run.finish();
    ASSERT_EQ(run.results.size(), c.tasks.size());
    for (size_t i = 0; i < c.tasks.size(); i++) {
      const std::string& got = run.results[i];
      if (c.expected[i] == "lost") {
        EXPECT_EQ(got, "lost " + c.tasks[i] +
                           ": the worker process ended twice on this document (killed)");
      } else {
        EXPECT_EQ(got, c.expected[i] + ":" + c.tasks[i]);
      }
    }
    EXPECT_LE(run.fakes.largestHeld, c.perWorker);
  }
}

// Workers that cannot be started or replaced leave the work to those still
// running, then to this process, and say so once each.
TEST(PoolTest, WorkersThatCannotStartLeaveTheWorkToOthers) {
  struct Case {
    const char* label;
    int workers, startLimit, refused;
    std::vector<Step> steps;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"second never starts", 2, 1, 0, {{kSubmit, 2}, {kAnswer, 0}}, {"r", "r", "r", "r"}},
      {"no replacement",
       2,
       2,
       0,
       {{kSubmit, 4}, {kDie, 0}, {kDie, 1}},
       {"here", "here", "here", "here"}},
      {"none at all", 2, -1, 2, {}, {"here", "here", "here", "here"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PoolRun run(c.workers, 8, c.startLimit);
    // Refusals count from the first start: the pool is already started, so
    // stand for them by ending the running workers without replacement.
    if (c.refused > 0) {
      run.fakes.startsRefused = 100;
      for (int i = 0; i < c.workers; i++) run.pool->ended(i);
    }
    run.tasks = {"a", "b", "c", "d"};
    for (const Step& s : c.steps) run.apply(s);
    run.finish();
    ASSERT_EQ(run.results.size(), 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(run.results[i], c.expected[i] + ":" + run.tasks[i]);
    ASSERT_FALSE(run.notes.empty());
    if (c.expected.back() == "here") {
      EXPECT_NE(run.notes.back().find("in this process"), std::string::npos) << run.notes.back();
    }
  }
}

TEST(PoolTest, ResultsGoOutInSubmissionOrder) {
  std::vector<std::string> out;
  InOrder order([&](const std::string& r) { out.push_back(r); });
  order.put(2, "c");
  order.put(1, "b");
  EXPECT_TRUE(out.empty());
  order.put(0, "a");
  order.put(3, "d");
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(order.kept(), 0u);

  // Tasks answered out of order by two workers come back by id.
  PoolRun run(2, 4);
  run.tasks = {"a", "b", "c", "d"};
  run.apply({kSubmit, 4});
  run.apply({kAnswer, 1});
  EXPECT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results.begin()->first, 1u);  // "b" went to the second worker
}

TEST(WireTest, FramesSurviveAnyCutAndGarbageIsRefused) {
  std::string stream = frameHeader(FrameKind::kTaken, 0) + frameHeader(FrameKind::kResult, 3) +
                       "abc" + frameHeader(FrameKind::kResult, 0);
  for (size_t piece : {size_t(1), size_t(5), stream.size()}) {
    FrameReader reader;
    std::vector<std::pair<FrameKind, std::string>> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.add(stream.data() + at, std::min(piece, stream.size() - at));
      FrameKind kind;
      std::string body;
      while (reader.next(&kind, &body)) got.push_back({kind, body});
    }
    ASSERT_EQ(got.size(), 3u) << piece;
    EXPECT_EQ(got[0].first, FrameKind::kTaken);
    EXPECT_EQ(got[1], std::make_pair(FrameKind::kResult, std::string("abc")));
    EXPECT_EQ(got[2], std::make_pair(FrameKind::kResult, std::string()));
    EXPECT_FALSE(reader.damaged());
  }
  for (std::string bad : {std::string("\x09", 1) + std::string(8, '\0'),
                          std::string("\x04") + std::string(8, '\xFF')}) {
    FrameReader reader;
    reader.add(bad.data(), bad.size());
    FrameKind kind;
    std::string body;
    EXPECT_FALSE(reader.next(&kind, &body));
    EXPECT_TRUE(reader.damaged());
  }
}

// Real worker processes. "crash" ends every worker that starts on it;
// "pid" answers with the worker's process id, which this process then kills
// (POSIX) while the worker waits for its next task.
std::string workerSetup;

std::string testWork(const std::string& task) {
  if (task == "crash") *static_cast<volatile int*>(nullptr) = 1;
  if (task == "big") return std::string(3 << 20, 'b');  // more than a pipe holds
  if (task == "pid") return "pid:" + std::to_string(getpid());
  return workerSetup + ":" + task;
}

TEST(WorkersTest, KilledAndCrashingWorkersLoseOnlyTheCrashingDocument) {
  const std::string large(300 << 10, 'x');
  std::vector<std::string> tasks;
  for (int i = 0; i < 40; i++) {
    std::string t = std::to_string(i);
    if (i == 3 || i == 21) t = "crash";
    if (i == 5 || i == 30) t = "pid";
    if (i == 10) t = "big";
    if (i == 11) t = large;
    tasks.push_back(t);
  }
  // One worker holding one task: the worker whose answer this process has
  // just taken holds nothing, so it is killed while it waits. Several
  // workers: it may be on another document, which then goes to a fresh one.
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    workerSetup = "set";  // forked workers share it; others receive it
    WorkerPlan plan;
    plan.pool.workers = jobs;
    plan.pool.tasksPerWorker = jobs == 1 ? 1 : 4;
    plan.setup = "set";
    size_t handed = 0;
    std::vector<std::string> results, notes;
    TaskInput input;
    input.next = [&](std::string* task) {
      if (handed == tasks.size()) return false;
      *task = tasks[handed++];
      return true;
    };
    runInWorkers(
        plan, input, testWork,
        [&](const std::string& result) {
          results.push_back(result);
#ifndef _WIN32
          if (result.compare(0, 4, "pid:") == 0) kill(std::stoi(result.substr(4)), SIGKILL);
#endif
        },
        [](const std::string& task, const std::string& why) { return "lost " + task + ": " + why; },
        [&](const std::string& note) { notes.push_back(note); });
    workerSetup.clear();
    ASSERT_EQ(results.size(), tasks.size());
    for (size_t i = 0; i < tasks.size(); i++) {
      const std::string& t = tasks[i];
      if (t == "crash") {
        EXPECT_EQ(
            results[i].rfind("lost crash: the worker process ended twice on this document (", 0),
            0u)
            << results[i];
      } else if (t == "pid") {
        EXPECT_EQ(results[i].rfind("pid:", 0), 0u) << results[i];
      } else if (t == "big") {
        EXPECT_TRUE(results[i] == std::string(3 << 20, 'b'));
      } else {
        EXPECT_TRUE(results[i] == "set:" + t) << i;
      }
    }
    EXPECT_TRUE(notes.empty()) << notes[0];
  }
}

#ifndef _WIN32
// A worker answers over its own two pipes and holds nothing else of this
// process's: a descriptor open here, or an earlier worker's pipe end, would
// keep that pipe from ending when its owner closes it.
TEST(WorkerProcessTest, AnswersOverItsPipesAndHoldsNothingElse) {
  int spare[2];
  ASSERT_EQ(pipe(spare), 0);
  Work openDescriptors = [](const std::string& task) {
    std::string open;
    for (int fd = 3; fd < 1024; fd++) {
      if (fcntl(fd, F_GETFD) != -1) open += " " + std::to_string(fd);
    }
    return task + ":" + open;
  };
  WorkerProcess workers[2];
  std::string error;
  for (WorkerProcess& w : workers)
    ASSERT_TRUE(startWorkerProcess(openDescriptors, &w, &error)) << error;
  for (WorkerProcess& w : workers) {
    ASSERT_TRUE(writeFrame(w.toChild, FrameKind::kTask, "t"));
    FrameKind kind;
    std::string body;
    ASSERT_TRUE(readFrame(w.fromChild, &kind, &body));
    EXPECT_EQ(kind, FrameKind::kTaken);
    ASSERT_TRUE(readFrame(w.fromChild, &kind, &body));
    EXPECT_EQ(kind, FrameKind::kResult);
    ASSERT_EQ(body.compare(0, 3, "t: "), 0) << body;
    EXPECT_EQ(std::count(body.begin(), body.end(), ' '), 2) << "open in the worker:" << body;
  }
  // The first worker ends on its input's end while the second still runs.
  for (WorkerProcess& w : workers) {
    close(w.toChild);
    FrameKind kind;
    std::string body;
    EXPECT_FALSE(readFrame(w.fromChild, &kind, &body));
    close(w.fromChild);
    int status = -1;
    ASSERT_EQ(waitpid(w.pid, &status, 0), w.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  close(spare[0]);
  close(spare[1]);
}
#endif

}  // namespace
}  // namespace velmora_cli

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == velmora_cli::kWorkerArgument) {
    bool ok = velmora_cli::serveAsWorker([](const std::string& setup, velmora_cli::Work* work) {
      velmora_cli::workerSetup = setup;
      *work = velmora_cli::testWork;
      return true;
    });
    return ok ? 0 : 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
