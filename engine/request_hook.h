// RequestHook: lets the layer above a summary request read the document's
// tokens while they stand, so that it can draw more from the same cut
// instead of segmenting the document again.
#ifndef VELMORA_ENGINE_REQUEST_HOOK_H_
#define VELMORA_ENGINE_REQUEST_HOOK_H_

#include <cstdint>

namespace velmora {

class RequestHook {
 public:
  virtual ~RequestHook() = default;
  // Called once per request that reaches the document's text, after its CR
  // and LF bytes were removed. `boundaries` (the boundary list of
  // words/tokens.h, `entryCount` entries) is the request's own cut, valid
  // only during the call; null when the request did not segment the text
  // (the conclusion path). `text` may be overwritten after the call.
  virtual void documentReady(const char* text, int32_t length, const int32_t* boundaries,
                             int32_t entryCount) = 0;
};

}  // namespace velmora

#endif  // VELMORA_ENGINE_REQUEST_HOOK_H_
