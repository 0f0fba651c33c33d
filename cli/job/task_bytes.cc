/*
 * Turns tasks and outcomes into byte strings for worker frames. Each string is a one-byte kind
 * followed by fields written with putBytes and putNumber and read back by FieldReader in the same
 * order, so an encoder and its decoder must list their fields identically. runEncodedJob is the
 * worker's side: it decodes a task, runs it, and encodes the outcome.
 */
#include "cli/job/task_bytes.h"

#include "cli/job/run_job.h"
#include "cli/system/byte_fields.h"
#include "cli/system/note.h"

namespace velmora_cli {

std::string encodeTask(const Task& task) {
  std::string out;
  // The reserve only presizes the buffer; the field writers append whatever they need.
  out.reserve(1 + 3 * 8 + task.name.size() + task.payload.size());
  out += static_cast<char>(task.kind);
  putBytes(task.name, &out);
  putBytes(task.payload, &out);
  putNumber(task.size, &out);
  return out;
}

bool decodeTask(const std::string& bytes, Task* task) {
  // Kind bytes above kError are refused, so a decoded kind is always one of Task's four kinds.
  if (bytes.empty() || static_cast<unsigned char>(bytes[0]) > Task::kError) return false;
  task->kind = static_cast<Task::Kind>(bytes[0]);
  FieldReader r(bytes, 1);
  // atEnd refuses trailing bytes, so a frame carrying extra data counts as damaged.
  return r.bytes(&task->name) && r.bytes(&task->payload) && r.number(&task->size) && r.atEnd();
}

std::string encodeOutcome(const Outcome& outcome) {
  std::string out;
  out.reserve(1 + 3 * 8 + outcome.output.size() + outcome.message.size());
  out += static_cast<char>(outcome.kind);
  putNumber(outcome.size, &out);
  putBytes(outcome.output, &out);
  putBytes(outcome.message, &out);
  return out;
}

bool decodeOutcome(const std::string& bytes, Outcome* outcome) {
  if (bytes.empty()) return false;
  // Any other nonzero kind byte is a refusal, as it was before kinds had names.
  uint8_t kind = static_cast<uint8_t>(bytes[0]);
  outcome->kind = kind == Outcome::kDone    ? Outcome::kDone
                  : kind == Outcome::kFault ? Outcome::kFault
                                            : Outcome::kRefused;
  FieldReader r(bytes, 1);
  return r.number(&outcome->size) && r.bytes(&outcome->output) && r.bytes(&outcome->message) &&
         r.atEnd();
}

std::string runEncodedJob(VelmoraEngine* engine, const std::string& bytes,
                          const Settings& settings) {
  Task task;
  Outcome outcome;
  if (!decodeTask(bytes, &task)) {
    outcome.kind = Outcome::kRefused;
    // A damaged frame still gets an encoded refused outcome, so every task sent receives one
    // answer.
    outcome.message = noteLine("a task arrived damaged");
  } else {
    outcome = runJob(engine, task, settings);
  }
  return encodeOutcome(outcome);
}

}  // namespace velmora_cli
