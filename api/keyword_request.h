// Velmora_Keywords: keywords alone on an engine handle, by a method and a
// POS filter the request names, through the engine's keywords-only request.
#ifndef VELMORA_API_KEYWORD_REQUEST_H_
#define VELMORA_API_KEYWORD_REQUEST_H_

#include <cstdint>

#include "velmora.h"

namespace velmora {

int32_t keywordsWithEngine(VelmoraEngine* engine, const char* text, int32_t length,
                           const VelmoraStructText* structs, int32_t structCount, int32_t method,
                           int32_t count, const char* allowTags, VelmoraReport** report);

}  // namespace velmora

#endif  // VELMORA_API_KEYWORD_REQUEST_H_
