// Windows has no fork: each worker is this program started again
// (CreateProcessW of its own path) with kWorkerArgument, its standard input
// and output anonymous pipes. The pool (cli/workers/pool.h) decides, as everywhere;
// this file starts the workers and moves the bytes.
//
// Anonymous pipes cannot be written without blocking, and a worker may hold
// several tasks, so each worker has a writer thread (this thread never waits
// on a worker that is busy writing a large result) and a reader thread. The
// task source has a thread too, asked for one task at a time: a result is
// written as soon as it is known, whatever the input side is doing. Every
// thread but this one only moves bytes and reports to one event queue; the
// pool and the output are this thread's alone.
#include <stdint.h>
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/system/windows_strings.h"
#include "cli/workers/batch_pool.h"
#include "cli/workers/pipe.h"
#include "cli/workers/pool.h"
#include "cli/workers/process.h"
#include "platform/exe_path.h"

namespace velmora_cli {

namespace {

const DWORD kChunk = 1u << 20;
const DWORD kPipeBuffer = 1u << 16;
const DWORD kReadChunk = 1u << 16;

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

size_t readSomeFromPipe(PipeEnd h, char* data, size_t size) {
  DWORD n = 0;
  if (!ReadFile(h, data, size < kChunk ? static_cast<DWORD>(size) : kChunk, &n, nullptr)) return 0;
  return n;
}

namespace {

void close(HANDLE* h) {
  if (*h != nullptr) CloseHandle(*h);
  *h = nullptr;
}

std::wstring executablePath() {
  std::string path(velmora::kLongPathBufferSize, '\0');
  size_t length = velmora::executablePathUtf8(&path[0], path.size());
  return length == 0 ? std::wstring() : toWide(path.substr(0, length));
}

// Starts a worker process on two new pipes: *toChild and *fromChild are
// this process's ends.
bool spawn(const std::wstring& exe, HANDLE* process, HANDLE* toChild, HANDLE* fromChild,
           std::string* error) {
  // Only this thread makes handles, so while CreateProcessW runs the only
  // inheritable ones are the new worker's own ends: no worker keeps
  // another's pipe open, and a worker's death closes its pipes.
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
  *process = info.hProcess;
  *toChild = downWrite;
  *fromChild = upRead;
  return true;
}

LONG WINAPI endOnCrash(EXCEPTION_POINTERS* e) {
  TerminateProcess(GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

// What the other threads report to this one.
struct Event {
  enum Kind { kTask, kInputEnd, kBytes, kEnded } kind;
  int slot;
  uint64_t generation;  // of the worker in the slot
  std::string bytes;
};

class EventQueue {
 public:
  void put(Event e) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(std::move(e));
    }
    ready_.notify_one();
  }
  Event take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !events_.empty(); });
    Event e = std::move(events_.front());
    events_.pop_front();
    return e;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Event> events_;
};

// A worker process, its pipes and the two threads that move its bytes.
struct WorkerThreads {
  HANDLE process = nullptr;
  HANDLE toChild = nullptr;
  HANDLE fromChild = nullptr;
  uint64_t generation = 0;
  std::thread writer, reader;
  std::mutex mutex;  // guards the fields below
  std::condition_variable wake;
  std::deque<std::shared_ptr<const std::string>> outbox;
  bool writing = false;  // the writer holds a piece it took from outbox
  bool quit = false;
  bool ended = false;  // the reader saw the end of its output
};

void writeLoop(WorkerThreads* w) {
  for (;;) {
    std::shared_ptr<const std::string> piece;
    {
      std::unique_lock<std::mutex> lock(w->mutex);
      w->wake.wait(lock, [w] { return w->quit || !w->outbox.empty(); });
      if (w->outbox.empty()) return;
      piece = std::move(w->outbox.front());
      w->outbox.pop_front();
      w->writing = true;
    }
    bool ok = writeToPipe(w->toChild, piece->data(), piece->size());
    std::unique_lock<std::mutex> lock(w->mutex);
    w->writing = false;
    if (!ok) {
      // Gone: its result pipe tells the rest.
      w->outbox.clear();
      w->wake.wait(lock, [w] { return w->quit; });
      return;
    }
  }
}

void readLoop(WorkerThreads* w, int slot, EventQueue* events) {
  std::string buffer(kReadChunk, '\0');
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(w->fromChild, &buffer[0], kReadChunk, &n, nullptr) || n == 0) break;
    events->put(Event{Event::kBytes, slot, w->generation, buffer.substr(0, n)});
  }
  {
    std::lock_guard<std::mutex> lock(w->mutex);
    w->ended = true;
  }
  events->put(Event{Event::kEnded, slot, w->generation, std::string()});
}

class SpawnedWorkers : public WorkerLink {
 public:
  SpawnedWorkers(size_t slots, const std::string& setup, EventQueue* events)
      : exe_(executablePath()),
        setup_(std::make_shared<const std::string>(setup)),
        events_(events),
        workers_(slots) {
    for (auto& w : workers_) w.reset(new WorkerThreads());
  }

  bool start(int slot, std::string* error) override {
    if (exe_.empty()) {
      *error = "cannot find the path of this program to start workers: " + lastError();
      return false;
    }
    WorkerThreads* w = workers_[static_cast<size_t>(slot)].get();
    uint64_t generation = w->generation + 1;
    workers_[static_cast<size_t>(slot)].reset(new WorkerThreads());
    w = workers_[static_cast<size_t>(slot)].get();
    w->generation = generation;
    if (!spawn(exe_, &w->process, &w->toChild, &w->fromChild, error)) return false;
    w->outbox.push_back(
        std::make_shared<const std::string>(frameHeader(FrameKind::kSetup, setup_->size())));
    w->outbox.push_back(setup_);
    w->writer = std::thread(writeLoop, w);
    w->reader = std::thread(readLoop, w, slot, events_);
    return true;
  }

  void send(int slot, const std::string& header,
            const std::shared_ptr<const std::string>& body) override {
    WorkerThreads* w = workers_[static_cast<size_t>(slot)].get();
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      w->outbox.push_back(std::make_shared<const std::string>(header));
      if (!body->empty()) w->outbox.push_back(body);
    }
    w->wake.notify_one();
  }

  std::string stop(int slot) override {
    WorkerThreads* w = workers_[static_cast<size_t>(slot)].get();
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      // A worker still running with bytes still to take is stuck or broken:
      // it is ended, not waited for.
      if (!w->ended && (w->writing || !w->outbox.empty())) TerminateProcess(w->process, 1);
      w->outbox.clear();
      w->quit = true;
    }
    w->wake.notify_one();
    w->writer.join();
    close(&w->toChild);  // a worker still running sees its input end
    std::string how = "ended";
    if (WaitForSingleObject(w->process, 10000) != WAIT_OBJECT_0) {
      TerminateProcess(w->process, 1);
      WaitForSingleObject(w->process, INFINITE);
    }
    DWORD code = 0;
    if (GetExitCodeProcess(w->process, &code)) {
      if (code >= 0xC0000000u) {  // an exception, such as 0xC0000005 for an access violation
        char hex[16];
        wsprintfA(hex, "0x%08lX", static_cast<unsigned long>(code));
        how = std::string("exception ") + hex;
      } else {
        how = "exit code " + std::to_string(code);
      }
    }
    w->reader.join();  // its output ended with the process
    close(&w->fromChild);
    close(&w->process);
    return how;
  }

  uint64_t generation(int slot) const { return workers_[static_cast<size_t>(slot)]->generation; }

 private:
  std::wstring exe_;
  std::shared_ptr<const std::string> setup_;
  EventQueue* events_;
  std::vector<std::unique_ptr<WorkerThreads>> workers_;
};

// Reads tasks on its own thread, one each time this thread asks.
class InputThread {
 public:
  InputThread(const NextTask& next, EventQueue* events)
      : next_(next), events_(events), thread_([this] { loop(); }) {}
  ~InputThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void ask() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      asked_ = true;
    }
    wake_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || asked_; });
        if (quit_) return;
        asked_ = false;
      }
      Event e{Event::kTask, -1, 0, std::string()};
      bool got = next_(&e.bytes);
      if (!got) e.kind = Event::kInputEnd;
      events_->put(std::move(e));
      if (!got) return;
    }
  }

  const NextTask& next_;
  EventQueue* events_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false, quit_ = false;
  std::thread thread_;
};

}  // namespace

const char kWorkerArgument[] = "--worker-process";

bool serveAsWorker(const Setup& setup) {
  // A crash must end this process at once, with the exception as its exit
  // code: no dialog keeping the parent waiting on the pipe, no debugger
  // inheriting the pipe and writing its report into it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(endOnCrash);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  FrameKind kind;
  std::string bytes;
  Work work;
  if (!readFrame(in, &kind, &bytes) || kind != FrameKind::kSetup || !setup(bytes, &work))
    return false;
  return serveTasks(in, out, work);
}

void runInWorkers(const WorkerPlan& plan, const TaskInput& input, const Work& work,
                  const Emit& emit, const Lost& lost, const Note& note) {
  EventQueue events;
  SpawnedWorkers link(static_cast<size_t>(plan.pool.workers), plan.setup, &events);
  BatchPool batch(plan, &link, emit, lost, work, note);
  Pool& pool = batch.pool();
  {
    InputThread reader(input.next, &events);
    bool more = true, asked = false;
    for (;;) {
      if (more && !asked && pool.hasRoom()) {
        reader.ask();
        asked = true;
      }
      if (!more && pool.idle()) break;
      Event e = events.take();
      switch (e.kind) {
        case Event::kTask:
          asked = false;
          pool.submit(std::move(e.bytes));
          break;
        case Event::kInputEnd:
          asked = false;
          more = false;
          break;
        case Event::kBytes:
          if (pool.running(e.slot) && link.generation(e.slot) == e.generation)
            pool.received(e.slot, e.bytes.data(), e.bytes.size());
          break;
        case Event::kEnded:
          if (pool.running(e.slot) && link.generation(e.slot) == e.generation) pool.ended(e.slot);
          break;
      }
    }
  }
  pool.stop();
}

}  // namespace velmora_cli
