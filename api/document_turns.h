// Turns for the five original exports, which share one default engine: calls
// from several threads are taken one at a time, and a document begun on one
// thread is finished before another thread's Velmora_Begin returns, so that
// no document takes in another's structured data or words.
//
// A document is open from Velmora_Begin until the next Velmora_End (or
// Velmora_ShutDown), whichever thread makes that call: a host that hands one
// document from thread to thread, calling one function at a time, is served
// as before. Velmora_Begin on another thread waits while a document is open;
// a thread that begins again its own open document does not wait.
#ifndef VELMORA_API_DOCUMENT_TURNS_H_
#define VELMORA_API_DOCUMENT_TURNS_H_

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmora {

class DocumentTurns {
 public:
  // Held for the whole of every call of the five and of the report
  // extension.
  std::unique_lock<std::mutex> call() { return std::unique_lock<std::mutex>(mutex_); }

  // With the call held: waits until no other thread's document is open,
  // then opens this thread's.
  void begin(std::unique_lock<std::mutex>& held) {
    const std::thread::id me = std::this_thread::get_id();
    closed_.wait(held, [this, me] { return !open_ || owner_ == me; });
    open_ = true;
    owner_ = me;
  }

  // With the call held: the open document, if any, is finished.
  void finish() {
    if (!open_) return;
    open_ = false;
    closed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable closed_;
  bool open_ = false;
  std::thread::id owner_;
};

}  // namespace velmora

#endif  // VELMORA_API_DOCUMENT_TURNS_H_
