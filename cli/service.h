// The HTTP service's requests as the command's work: a request body is a
// JSONL input object with its options beside it, and the answer is the
// object the command writes for that line. Free of any HTTP library, so the
// rules are tested without a network.
#ifndef VELMORA_CLI_SERVICE_H_
#define VELMORA_CLI_SERVICE_H_

#include <string>

namespace velmora_cli {

enum class Endpoint { kSummarize, kKeywords, kSegment };

struct Reply {
  int status = 200;
  std::string body;  // JSON, ending in a line break
};

// {"error": message, "version": ...} with `status`.
Reply errorReply(int status, const std::string& message);

// Checks a body's options and makes the task for a worker. The body is a
// JSON object (UTF-8) with the fields of a JSONL input line ("id", "text",
// "struct") and optionally "sentences" or "percent" (integers, in the ranges
// of -n and -p) and "explain" (boolean); for keywords, "k" (as -k) instead.
// False with a 400 reply when the body
// is no such object; the document fields are checked by the worker, which
// reads them as the command reads a line.
bool makeServiceTask(Endpoint endpoint, const std::string& body, std::string* task, Reply* refusal);

// A worker's side: tasks from makeServiceTask to encoded replies. Starts
// the library on its first task (each worker process builds its own engine)
// and stops it when destroyed.
class ServiceWorker {
 public:
  ServiceWorker() = default;
  ServiceWorker(const ServiceWorker&) = delete;
  ServiceWorker& operator=(const ServiceWorker&) = delete;
  ~ServiceWorker();

  std::string run(const std::string& task);

 private:
  bool started_ = false;
};

// The reply for a worker's answer: `ok` and the encoded reply, or a 500 when
// the worker died on the task (`result` says why).
Reply serviceReply(bool ok, const std::string& result);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SERVICE_H_
