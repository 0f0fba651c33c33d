// The batch across its workers: a task's records and the set-up as the wire
// carries them, and, on POSIX, the command's streaming answers from a pool
// of worker processes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/job/task_bytes.h"
#include "cli/workers/wire.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/job/json.h"
#include "cli/system/host.h"
#endif

namespace velmora_cli {
namespace {

TEST(WireTest, RecordsRoundTripAndRefuseDamage) {
  Task task;
  task.kind = Task::kJsonLine;
  task.name = "-:3";
  task.payload = std::string("{\"text\":\"x\0y\"}", 14);
  task.size = 15;
  Task back;
  std::string bytes = encodeTask(task);
  ASSERT_TRUE(decodeTask(bytes, &back));
  EXPECT_EQ(back.kind, task.kind);
  EXPECT_EQ(back.name, task.name);
  EXPECT_EQ(back.payload, task.payload);
  EXPECT_EQ(back.size, task.size);
  EXPECT_FALSE(decodeTask(bytes.substr(0, bytes.size() - 1), &back));
  EXPECT_FALSE(decodeTask(bytes + "x", &back));

  // Each way a result ends: done, the document's failure, the host's.
  for (int ending = 0; ending < 3; ending++) {
    Outcome result;
    result.kind = static_cast<Outcome::Kind>(ending);
    result.size = 7;
    result.output = "out";
    result.message = "why\n";
    Outcome r;
    ASSERT_TRUE(decodeOutcome(encodeOutcome(result), &r));
    EXPECT_EQ(r.kind, result.kind);
    EXPECT_EQ(r.size, 7u);
    EXPECT_EQ(r.output, "out");
    EXPECT_EQ(r.message, "why\n");
    EXPECT_FALSE(decodeOutcome(std::string(), &r));
  }

  const std::vector<std::string> arguments = {"summarize", "-n", "3", std::string("a\0b", 3), ""};
  bool headers = false;
  std::vector<std::string> got;
  ASSERT_TRUE(decodeSetup(encodeSetup(true, arguments), &headers, &got));
  EXPECT_TRUE(headers);
  EXPECT_EQ(got, arguments);
  EXPECT_FALSE(decodeSetup(encodeSetup(false, arguments).substr(0, 12), &headers, &got));
}

#ifndef _WIN32
// The velmora command with its standard input and output as pipes held by
// this test.
class Command {
 public:
  explicit Command(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      std::vector<char*> argv;
      const std::string exe = executableDirectory() + "/velmora";
      argv.push_back(const_cast<char*>(exe.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = fdopen(out[0], "rb");
  }

  void write(const std::string& bytes) {
    ASSERT_EQ(::write(in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Waits for the next line of output; empty at its end.
  std::string readLine() {
    std::string line;
    int c;
    while ((c = std::fgetc(out_)) != EOF) {
      line += static_cast<char>(c);
      if (c == '\n') break;
    }
    return line;
  }

  // Ends the input; the rest of the output and the exit status.
  int finish(std::string* rest) {
    close(in_);
    rest->clear();
    for (std::string line; !(line = readLine()).empty();) *rest += line;
    std::fclose(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  std::FILE* out_ = nullptr;
};

std::string jsonLine(int id, const char* sample) {
  std::ifstream in(std::string("samples/utf8/") + sample + ".txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string line = "{\"id\":" + std::to_string(id) + ",\"text\":";
  writeJsonString(text.str(), &line);
  return line + "}\n";
}

// A client that writes one line and waits for its answer gets it while its
// end of the pipe stays open, line after line: the read below blocks until
// the answer comes, and never returns without one.
TEST(StreamingTest, EachJsonlAnswerComesWhileTheInputStaysOpen) {
  const std::string lines[] = {jsonLine(1, "news"), jsonLine(2, "tea")};
  std::string expected;
  {
    Command one({"summarize", "--jsonl", "--jobs", "1"});
    one.write(lines[0] + lines[1]);
    ASSERT_EQ(one.finish(&expected), 0);
  }
  Command pool({"summarize", "--jsonl", "--jobs", "2"});
  std::string answers;
  for (const std::string& line : lines) {
    pool.write(line);
    std::string answer = pool.readLine();
    EXPECT_NE(answer.find("\"summary\""), std::string::npos) << answer;
    answers += answer;
  }
  std::string rest;
  EXPECT_EQ(pool.finish(&rest), 0);
  EXPECT_EQ(rest, "");
  EXPECT_EQ(answers, expected);
}
#endif

}  // namespace
}  // namespace velmora_cli
