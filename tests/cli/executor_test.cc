// The service's executor: its queue's limit, and worker processes that fail
// only the task a worker died on. Each step waits on an answer (a callback,
// or a worker's word through a FIFO), never on time.
#include "cli/executor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/temp_folder.h"

namespace velmora_cli {
namespace {

TEST(TaskQueue, HoldsUpToItsLimitFirstInFirstOut) {
  TaskQueue q(2);
  EXPECT_TRUE(q.push({"a", nullptr}));
  EXPECT_TRUE(q.push({"b", nullptr}));
  EXPECT_FALSE(q.push({"c", nullptr}));
  TaskQueue::Item item;
  ASSERT_TRUE(q.pop(&item));
  EXPECT_EQ(item.task, "a");
  EXPECT_TRUE(q.push({"c", nullptr}));
  q.close();
  EXPECT_FALSE(q.push({"d", nullptr}));
  // Closing keeps what waits.
  ASSERT_TRUE(q.pop(&item));
  EXPECT_EQ(item.task, "b");
  ASSERT_TRUE(q.pop(&item));
  EXPECT_EQ(item.task, "c");
  EXPECT_FALSE(q.pop(&item));
}

TEST(TaskQueue, LimitZeroTakesNothing) {
  TaskQueue q(0);
  EXPECT_FALSE(q.push({"a", nullptr}));
}

// The answers of an executor, by task.
class Answers {
 public:
  Done forTask(const std::string& task) {
    return [this, task](bool ok, const std::string& result) {
      std::lock_guard<std::mutex> hold(lock_);
      got_[task] = {ok, result};
      changed_.notify_all();
    };
  }
  std::pair<bool, std::string> waitFor(const std::string& task) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return got_.count(task) > 0; });
    return got_[task];
  }
  size_t count() {
    std::lock_guard<std::mutex> hold(lock_);
    return got_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, std::pair<bool, std::string>> got_;
};

std::string echoOrCrash(const std::string& task) {
  // SIGKILL rather than a bad write: a sanitizer's SEGV handler would turn
  // the crash into an ordinary exit.
  if (task == "crash") std::raise(SIGKILL);
  if (task == "exit") _exit(3);
  return "did " + task;
}

TEST(ProcessExecutor, ACrashFailsOnlyItsTask) {
  std::string error;
  std::unique_ptr<Executor> e = startProcessExecutor(2, 100, echoOrCrash, &error);
  ASSERT_TRUE(e) << error;
  Answers answers;
  std::vector<std::string> tasks = {"a", "crash", "b", "exit", "c", "d", "crash"};
  for (size_t i = 0; i < tasks.size(); i++) {
    std::string key = std::to_string(i) + tasks[i];
    ASSERT_TRUE(e->submit(tasks[i], answers.forTask(key)));
  }
  for (size_t i = 0; i < tasks.size(); i++) {
    auto got = answers.waitFor(std::to_string(i) + tasks[i]);
    if (tasks[i] == "crash") {
      EXPECT_FALSE(got.first);
      EXPECT_NE(got.second.find("killed by signal"), std::string::npos) << got.second;
    } else if (tasks[i] == "exit") {
      EXPECT_FALSE(got.first);
      EXPECT_NE(got.second.find("ended"), std::string::npos) << got.second;
    } else {
      EXPECT_TRUE(got.first);
      EXPECT_EQ(got.second, "did " + tasks[i]);
    }
  }
  // Replaced workers go on working.
  ASSERT_TRUE(e->submit("after", answers.forTask("after")));
  EXPECT_EQ(answers.waitFor("after"), std::make_pair(true, std::string("did after")));
  e->drain();
}

TEST(ProcessExecutor, DrainFinishesEveryAcceptedTaskThenRefuses) {
  std::string error;
  std::unique_ptr<Executor> e = startProcessExecutor(3, 1000, echoOrCrash, &error);
  ASSERT_TRUE(e) << error;
  Answers answers;
  for (int i = 0; i < 50; i++) {
    ASSERT_TRUE(e->submit(std::to_string(i), answers.forTask(std::to_string(i))));
  }
  e->drain();
  EXPECT_EQ(answers.count(), 50u);
  EXPECT_EQ(answers.waitFor("49"), std::make_pair(true, std::string("did 49")));
  EXPECT_FALSE(e->submit("late", answers.forTask("late")));
}

// A worker that says it has started through one FIFO and waits for a byte on
// another, so a test knows the worker holds its task.
struct Gate {
  std::string started, release;
};

TEST(ProcessExecutor, RefusesBeyondTheQueueWhileWorkersAreBusy) {
  velmora::TempFolder scratch("velmora-executor");
  ASSERT_FALSE(scratch.path().empty());
  std::string folder = scratch.path().string();
  Gate gate{folder + "/started", folder + "/release"};
  ASSERT_EQ(mkfifo(gate.started.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(gate.release.c_str(), 0600), 0);
  Work work = [gate](const std::string& task) {
    if (task == "hold") {
      int out = open(gate.started.c_str(), O_WRONLY);
      (void)!write(out, "s", 1);
      close(out);
      int in = open(gate.release.c_str(), O_RDONLY);
      char c;
      (void)!read(in, &c, 1);
      close(in);
    }
    return "did " + task;
  };
  std::string error;
  std::unique_ptr<Executor> e = startProcessExecutor(1, 1, work, &error);
  ASSERT_TRUE(e) << error;
  Answers answers;
  ASSERT_TRUE(e->submit("hold", answers.forTask("hold")));
  int started = open(gate.started.c_str(), O_RDONLY);
  char c;
  ASSERT_EQ(read(started, &c, 1), 1);
  close(started);
  // The one worker holds "hold": one task may wait, the next is refused.
  EXPECT_TRUE(e->submit("waits", answers.forTask("waits")));
  EXPECT_FALSE(e->submit("refused", answers.forTask("refused")));
  int release = open(gate.release.c_str(), O_WRONLY);
  ASSERT_EQ(write(release, "r", 1), 1);
  close(release);
  EXPECT_EQ(answers.waitFor("waits"), std::make_pair(true, std::string("did waits")));
  EXPECT_EQ(answers.waitFor("hold"), std::make_pair(true, std::string("did hold")));
  e->drain();
  EXPECT_EQ(answers.count(), 2u);
}

}  // namespace
}  // namespace velmora_cli
