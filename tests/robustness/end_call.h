// One summary request with buffers that show any write past the capacity
// the library was given and any read past the document's NUL.
#ifndef VELMORA_TESTS_ROBUSTNESS_END_CALL_H_
#define VELMORA_TESTS_ROBUSTNESS_END_CALL_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velmora {
namespace robustness {

// What one request left behind.
struct EndCall {
  int32_t result = 0;
  std::string output;          // up to the first NUL within the capacity
  std::string text;            // the caller's document after the call
  bool outputTouched = false;  // any byte of the output buffer changed
  bool guardIntact = true;     // no byte past `capacity` changed
  bool terminated = false;     // a NUL within the capacity
};

// Copies `document` into a buffer of exactly its size plus the NUL (a read
// past the NUL is caught by AddressSanitizer) and calls
// end(text, output, capacity, summarySize, asPercent) with an output buffer
// of max(capacity, 0) bytes followed by guard bytes.
template <typename EndFunction>
EndCall callEnd(EndFunction end, const std::string& document, int32_t capacity, int32_t summarySize,
                unsigned char asPercent) {
  const size_t kGuardBytes = 64;
  const char kFill = '\x5A';
  std::vector<char> text(document.begin(), document.end());
  text.push_back('\0');
  size_t room = capacity > 0 ? static_cast<size_t>(capacity) : 0;
  std::vector<char> output(room + kGuardBytes, kFill);

  EndCall call;
  call.result = end(text.data(), output.data(), capacity, summarySize, asPercent);
  call.text.assign(text.data());
  for (size_t i = 0; i < output.size(); i++) {
    if (output[i] == kFill) continue;
    call.outputTouched = true;
    if (i >= room) call.guardIntact = false;
  }
  call.terminated = std::memchr(output.data(), '\0', room) != nullptr;
  if (call.terminated) call.output.assign(output.data());
  return call;
}

}  // namespace robustness
}  // namespace velmora

#endif  // VELMORA_TESTS_ROBUSTNESS_END_CALL_H_
