// Windows has no fork: each worker is this program started again
// (CreateProcessW of its own path) with kWorkerArgument, its standard input
// and output anonymous pipes. A worker first receives the caller's setup
// bytes, then one framed task at a time, and answers each with one framed
// result.
//
// The parent gives every worker one task, in turn, and reads the results
// back in the same turn: it always waits on the worker holding the oldest
// task, so the output keeps the input order without buffering results. A
// worker that finishes early waits for its turn (at worst blocked writing its
// result), which never keeps the oldest one from finishing. A task is handed
// only to a worker that is still running and takes it whole; one that cannot
// be handed to any worker, with none left, runs in the parent.
#include <stdint.h>
#include <windows.h>

#include <deque>
#include <vector>

#include "cli/frame.h"
#include "cli/process.h"
#include "cli/windows_strings.h"
#include "platform/exe_path.h"

namespace velmora_cli {

namespace {

const DWORD kChunk = 1u << 20;
const DWORD kPipeBuffer = 1u << 16;

}  // namespace

bool writeToPipe(PipeEnd h, const char* data, size_t size) {
  while (size > 0) {
    DWORD n = 0;
    if (!WriteFile(h, data, size < kChunk ? static_cast<DWORD>(size) : kChunk, &n, nullptr) ||
        n == 0)
      return false;
    data += n;
    size -= n;
  }
  return true;
}

bool readFromPipe(PipeEnd h, char* data, size_t size) {
  while (size > 0) {
    DWORD n = 0;
    if (!ReadFile(h, data, size < kChunk ? static_cast<DWORD>(size) : kChunk, &n, nullptr) ||
        n == 0)
      return false;
    data += n;
    size -= n;
  }
  return true;
}

namespace {

struct Worker {
  HANDLE process = nullptr;  // null: no process in this slot
  HANDLE toChild = nullptr;
  HANDLE fromChild = nullptr;
  std::string task;  // kept for the result of a lost task
};

void close(HANDLE* h) {
  if (*h != nullptr) CloseHandle(*h);
  *h = nullptr;
}

std::wstring executablePath() {
  std::string path(velmora::kLongPathBufferSize, '\0');
  size_t length = velmora::executablePathUtf8(&path[0], path.size());
  return length == 0 ? std::wstring() : toWide(path.substr(0, length));
}

// Starts a worker in *w and sends it the setup bytes.
bool spawn(const std::wstring& exe, const std::string& setup, Worker* w, std::string* error) {
  // This process is single-threaded, so while CreateProcessW runs the only
  // inheritable handles it made are the new worker's own ends: no worker
  // keeps another's pipe open, and a worker's death closes its pipes.
  SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE downRead = nullptr, downWrite = nullptr, upRead = nullptr, upWrite = nullptr;
  if (!CreatePipe(&downRead, &downWrite, &inherit, kPipeBuffer)) {
    *error = "cannot create a pipe: " + lastError();
    return false;
  }
  if (!CreatePipe(&upRead, &upWrite, &inherit, kPipeBuffer)) {
    *error = "cannot create a pipe: " + lastError();
    close(&downRead);
    close(&downWrite);
    return false;
  }
  SetHandleInformation(downWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(upRead, HANDLE_FLAG_INHERIT, 0);
  // Standard error is shared, as an inheritable copy.
  HANDLE err = nullptr, ownErr = GetStdHandle(STD_ERROR_HANDLE);
  if (ownErr != nullptr && ownErr != INVALID_HANDLE_VALUE &&
      !DuplicateHandle(GetCurrentProcess(), ownErr, GetCurrentProcess(), &err, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    err = nullptr;

  STARTUPINFOW start;
  ZeroMemory(&start, sizeof(start));
  start.cb = sizeof(start);
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = downRead;
  start.hStdOutput = upWrite;
  start.hStdError = err;
  std::wstring command = L"\"" + exe + L"\" " + toWide(kWorkerArgument);
  PROCESS_INFORMATION info;
  ZeroMemory(&info, sizeof(info));
  BOOL started = CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &start, &info);
  if (!started) *error = "cannot start a worker process: " + lastError();
  close(&downRead);
  close(&upWrite);
  close(&err);
  if (!started) {
    close(&downWrite);
    close(&upRead);
    return false;
  }
  CloseHandle(info.hThread);
  *w = Worker();
  w->process = info.hProcess;
  w->toChild = downWrite;
  w->fromChild = upRead;
  // A worker that dies before reading this shows when its first task fails.
  writeFrame(w->toChild, setup);
  return true;
}

// Ends the worker's pipes and waits for it; says how it ended.
std::string reap(Worker* w) {
  close(&w->toChild);  // a worker still running sees the end of its input
  close(&w->fromChild);
  std::string why = "the worker process ended";
  if (w->process == nullptr) return why;
  if (WaitForSingleObject(w->process, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(w->process, 1);
    WaitForSingleObject(w->process, INFINITE);
  }
  DWORD code = 0;
  if (GetExitCodeProcess(w->process, &code)) {
    if (code >= 0xC0000000u) {  // an exception, such as 0xC0000005 for an access violation
      char hex[16];
      wsprintfA(hex, "0x%08lX", static_cast<unsigned long>(code));
      why += std::string(" with exception ") + hex;
    } else {
      why += " with exit code " + std::to_string(code);
    }
  }
  close(&w->process);
  return why;
}

LONG WINAPI endOnCrash(EXCEPTION_POINTERS* e) {
  TerminateProcess(GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

const char kWorkerArgument[] = "--worker-process";

bool workersSupported() { return true; }

bool serveAsWorker(const Setup& setup) {
  // A crash must end this process at once, with the exception as its exit
  // code: no dialog keeping the parent waiting on the pipe, no debugger
  // inheriting the pipe and writing its report into it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(endOnCrash);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string bytes;
  Work work;
  if (!readFrame(in, &bytes) || !setup(bytes, &work)) return false;
  return serveFrames(in, out, work);
}

void runInWorkers(const WorkerPlan& plan, const NextTask& next, const Work& work, const Emit& emit,
                  const Lost& lost, const Note& note) {
  const std::wstring exe = executablePath();
  std::vector<Worker> workers(static_cast<size_t>(plan.jobs));
  std::vector<bool> holding(workers.size(), false);  // the slot's worker has a task
  int starts = 0;
  std::string lastNote;
  auto tell = [&](const std::string& message) {
    if (message != lastNote) note(message);
    lastNote = message;
  };
  auto live = [&]() {
    int n = 0;
    for (const Worker& w : workers) n += w.process != nullptr ? 1 : 0;
    return n;
  };
  // A new worker in slot i; false (noted) when none can be had.
  auto start = [&](size_t i) {
    std::string error;
    if (exe.empty()) {
      error = "cannot find the path of this program to start workers: " + lastError();
    } else if (plan.startLimit >= 0 && starts >= plan.startLimit) {
      error = "cannot start a worker process: no more may be started";
    } else {
      starts++;
      if (spawn(exe, plan.setup, &workers[i], &error)) return true;
    }
    workers[i] = Worker();
    tell(error + "; going on with " + std::to_string(live()) + " of " + std::to_string(plan.jobs) +
         " workers");
    return false;
  };
  for (size_t i = 0; i < workers.size(); i++) start(i);

  // Tasks in output order: each held by a worker, or with its result here.
  struct Turn {
    size_t slot;
    bool known;
    std::string result;
  };
  std::deque<Turn> turn;
  bool more = true;
  // Hands `task` to a free worker; a worker found dead while idle, or that
  // cannot take the task, is replaced and the task offered again.
  auto hand = [&](const std::string& task) {
    for (int attempt = 0; attempt < 3; attempt++) {
      size_t i = 0;
      while (i < workers.size() && (workers[i].process == nullptr || holding[i])) i++;
      if (i == workers.size()) break;
      Worker& w = workers[i];
      if (WaitForSingleObject(w.process, 0) == WAIT_OBJECT_0 || !writeFrame(w.toChild, task)) {
        reap(&w);
        start(i);
        continue;
      }
      w.task = task;
      holding[i] = true;
      turn.push_back(Turn{i, false, std::string()});
      return;
    }
    // No worker takes it (none free is left, or they die before taking
    // a task): this process does it.
    tell("no worker process could take a document; summarizing it in this process");
    turn.push_back(Turn{0, true, work(task)});
  };
  auto freeSlot = [&]() {
    for (size_t i = 0; i < workers.size(); i++) {
      if (workers[i].process != nullptr && !holding[i]) return true;
    }
    return false;
  };
  for (;;) {
    std::string task;
    while (more && freeSlot()) {
      if (!(more = next(&task))) break;
      hand(task);
    }
    if (turn.empty()) {
      if (!more || !next(&task)) break;
      // No worker left: this process does the task itself.
      tell("no worker process left; summarizing the rest in this process");
      turn.push_back(Turn{0, true, work(task)});
    }
    Turn t = std::move(turn.front());
    turn.pop_front();
    if (!t.known) {
      Worker& w = workers[t.slot];
      holding[t.slot] = false;
      if (!readFrame(w.fromChild, &t.result)) {
        t.result = lost(w.task, reap(&w));
        start(t.slot);
      }
      w.task.clear();
    }
    emit(t.result);
  }

  for (Worker& w : workers) close(&w.toChild);  // all end together
  for (Worker& w : workers) reap(&w);
}

}  // namespace velmora_cli
