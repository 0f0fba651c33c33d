// The HTTP service's requests as the command's work: a request body is a
// JSONL input object with its options beside it, and the answer is the
// object the command writes for that line. Each request runs on the thread
// that read it, holding one engine of a fixed pool while it works. Free of
// any HTTP library, so the rules are tested and fuzzed without a network,
// and of the command's option table: the body's fields are checked by rules
// of their own, refused in the words of the options they stand for.
#ifndef VELMORA_CLI_SERVICE_SERVICE_H_
#define VELMORA_CLI_SERVICE_SERVICE_H_

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/job/engine.h"

namespace velmora_cli {

enum class Endpoint { kSummarize, kKeywords, kSegment };

// What kind of failure an answer is; its HTTP status follows from the kind
// alone, never from the message.
enum class Failure {
  kNone,             // 200
  kBadRequest,       // 400: the body, its options or its document
  kUnsupportedType,  // 415: a body that is not said to be JSON
  kTooLarge,         // 413: a body over --body-limit
  kBusy,             // 503: every engine busy and --queue requests waiting
  kServerFault,      // 500: the server's own failure (memory, the keyword table)
};

int httpStatus(Failure failure);

struct Reply {
  Failure failure = Failure::kNone;
  std::string body;  // JSON, ending in a line break
  int status() const { return httpStatus(failure); }
};

// {"error": message, "version": ...}, the body of every refusal that is not
// a document's own error line.
std::string errorObject(const std::string& message);
Reply refusal(Failure failure, const std::string& message);

// The refusal of a body over the limit, also for the HTTP library's.
extern const char kTooLargeMessage[];

// Whether a Content-Type header says JSON (parameters such as charset
// allowed).
bool isJsonType(const std::string& contentType);

// A fixed set of engines, each lent to one request at a time. A request that
// finds every engine busy waits while fewer than `queueLimit` requests wait;
// beyond that it is refused at once. An engine given back goes to whichever
// request takes it first, one just woken from the wait or one just arrived:
// handing it to a sleeping thread would leave it idle until that thread runs,
// which on a busy machine cost a third of the throughput.
class EnginePool {
 public:
  EnginePool(std::vector<Engine> engines, size_t queueLimit);
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  // An engine, lent until the lease goes; empty when the queue is full.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : pool_(other.pool_), engine_(other.engine_) {
      other.engine_ = nullptr;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (engine_ != nullptr) pool_->giveBack(engine_);
    }
    VelmoraEngine* get() const { return engine_; }
    explicit operator bool() const { return engine_ != nullptr; }

   private:
    friend class EnginePool;
    Lease(EnginePool* pool, VelmoraEngine* engine) : pool_(pool), engine_(engine) {}
    EnginePool* pool_;
    VelmoraEngine* engine_;
  };

  Lease take();

  // Requests waiting for an engine now.
  size_t waiting();
  // Returns once `count` requests wait: lets a test know where a request is
  // without watching the clock.
  void awaitWaiting(size_t count);

 private:
  void giveBack(VelmoraEngine* engine);

  std::vector<Engine> engines_;  // owned; closed when the pool goes
  size_t queueLimit_;
  std::mutex lock_;
  std::condition_variable queueChanged_;
  std::condition_variable engineFreed_;
  std::vector<VelmoraEngine*> free_;
  size_t waiting_ = 0;
};

// Opens `count` GBK engines (openEngine; the first gives the dictionary's
// warnings). Empty, with *error, when one cannot be opened.
std::vector<Engine> openEngines(int count, std::string* error);

struct ServiceLimits {
  size_t queue = 256;                // requests that may wait for an engine
  uint64_t bodyLimit = 16ull << 20;  // bytes of a request body
};

class Service {
 public:
  Service(std::vector<Engine> engines, const ServiceLimits& limits);

  // The answer to one request: checks the type and size, reads the body
  // once into the job's document and settings, then works on an engine of
  // the pool. Never throws; callable from any number of threads.
  Reply answer(Endpoint endpoint, const std::string& contentType, const std::string& body);

  EnginePool& engines() { return pool_; }

 private:
  EnginePool pool_;
  ServiceLimits limits_;
};

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SERVICE_SERVICE_H_
