#include "words/keywords.h"

#include <cstring>

#include "nlpe/gbk.h"
#include "words/tokens.h"
#include "words/word_hash.h"
#include "words/word_rules.h"

namespace velmora {

namespace {

// How far ahead of its lookup a token's table entry is fetched.
constexpr int32_t kLookAhead = 8;

// A content token of the run being read.
struct Part {
  int32_t start;
  int32_t end;
  uint32_t hash;
  double idf;
  const PosTag* tag;  // null for a cut without tags
};

// The hash of a merge from its parts' hashes, so that no merge is hashed
// byte by byte. One part: the part's own hash.
uint32_t mergeHash(const uint32_t* hashes, int32_t count) {
  uint32_t hash = hashes[0];
  for (int32_t i = 1; i < count; i++) hash = (hash ^ (hash >> 15)) * 0x2C1B3C6Du + hashes[i];
  return hash;
}

// True when the token [start, end) of `text` can be part of a keyword if
// it is no function word: a word token or a single Chinese character.
bool partToken(const char* text, int32_t start, int32_t end) {
  int32_t length = end - start;
  if (TokenWalk::isWordLength(length)) return true;
  if (length != 2) return false;
  unsigned char lead = static_cast<unsigned char>(text[start]);
  unsigned char trail = static_cast<unsigned char>(text[start + 1]);
  return nlpe::isLeadByte(lead) && nlpe::classifyPair(lead, trail) == nlpe::kClassChinese;
}

// The candidate number of the `length` bytes at `bytes` with `hash`, or -1
// with *slot set to the free slot where it would go.
int32_t findCandidate(const KeywordWork& work, const char* bytes, int32_t length, uint32_t hash,
                      int32_t* slot) {
  int32_t at = static_cast<int32_t>((hash ^ (hash >> 16)) & (kKeywordSlots - 1));
  while (work.slots[at] != 0) {
    const KeywordCandidate& candidate = work.candidates[work.slots[at] - 1];
    if (candidate.hash == hash && candidate.length == length &&
        std::memcmp(candidate.bytes, bytes, static_cast<size_t>(length)) == 0) {
      *slot = at;
      return work.slots[at] - 1;
    }
    at = (at + 1) & (kKeywordSlots - 1);
  }
  *slot = at;
  return -1;
}

// The candidate of the span run[first..end) of `text`, made when new (with
// *fresh set); null when it is new and the table has no room.
KeywordCandidate* candidateOf(KeywordWork* work, const char* text, const Part* run, int32_t first,
                              int32_t end, bool* fresh) {
  uint32_t hashes[kMaxKeywordParts] = {};
  for (int32_t i = first; i < end; i++) hashes[i - first] = run[i].hash;
  uint32_t hash = mergeHash(hashes, end - first);
  int32_t start = run[first].start;
  int32_t length = run[end - 1].end - start;
  int32_t slot;
  int32_t number = findCandidate(*work, text + start, length, hash, &slot);
  *fresh = number < 0;
  if (number >= 0) return &work->candidates[number];
  if (work->candidateCount >= kMaxKeywordCandidates) return nullptr;
  number = work->candidateCount++;
  work->slots[slot] = number + 1;
  KeywordCandidate& candidate = work->candidates[number];
  candidate.bytes = text + start;
  candidate.length = length;
  candidate.hash = hash;
  candidate.slot = slot;
  candidate.count = 0;
  candidate.order = 0;
  candidate.partCount = end - first;
  candidate.weightedCount = 0.0;
  candidate.idfSum = 0.0;
  candidate.functionWord = false;
  candidate.subsumed = false;
  candidate.tag = nullptr;
  for (int32_t i = first; i < end; i++) {
    candidate.partEnds[i - first] = run[i].end - start;
    candidate.partHashes[i - first] = run[i].hash;
    candidate.idfSum += run[i].idf;
  }
  return &candidate;
}

// The token [start, end) of `text` as a part: its hash, and no IDF yet.
Part partOf(const char* text, int32_t start, int32_t end) {
  return Part{start, end,
              static_cast<uint32_t>(wordHashOfLength(text + start, end - start, kIdfHashRange)),
              0.0, nullptr};
}

// The tag of the token at boundary entry `index`, or null without tags.
const PosTag* tagAt(const KeywordSource& source, int32_t index) {
  return source.tags == nullptr ? nullptr : &source.tags[index];
}

// False for a token whose tag the filter leaves out.
bool passesFilter(const KeywordSource& source, int32_t index, const TagSet* allow) {
  return source.tags == nullptr || tagAllowed(allow, source.tags[index]);
}

// Makes a candidate of every distinct token that can be part of a keyword,
// fetching its slot of the keyword table on the way.
void collectTokens(const KeywordSource& source, const IdfTable& idf, const TagSet* allow,
                   KeywordWork* work) {
  TokenWalk walk(source.boundaries, source.entryCount);
  while (walk.next()) {
    if (static_cast<size_t>(walk.end) > source.length ||
        !partToken(source.text, walk.start, walk.end) ||
        !passesFilter(source, walk.index(), allow)) {
      continue;
    }
    Part part = partOf(source.text, walk.start, walk.end);
    bool fresh;
    if (candidateOf(work, source.text, &part, 0, 1, &fresh) != nullptr && fresh) {
      prefetchIdfSlot(idf, part.hash);
    }
  }
}

// Looks the collected tokens up, each once, with their words fetched a few
// lookups ahead.
void lookUpTokens(const IdfTable& idf, KeywordWork* work) {
  int32_t count = work->candidateCount;
  for (int32_t i = 0; i < count; i++) {
    if (i + kLookAhead < count) prefetchIdfWord(idf, work->candidates[i + kLookAhead].hash);
    KeywordCandidate& token = work->candidates[i];
    IdfEntry entry = lookupIdfHashed(idf, token.bytes, token.length, token.hash);
    token.idfSum = entry.idf;
    token.functionWord = entry.functionWord;
  }
}

// Counts every token and merge of one source's runs of content tokens,
// numbering them in order of first occurrence.
void countSource(const KeywordSource& source, const TagSet* allow, KeywordWork* work) {
  Part run[kMaxKeywordParts];
  int32_t runLength = 0;
  TokenWalk walk(source.boundaries, source.entryCount);
  while (walk.next()) {
    KeywordCandidate* token = nullptr;
    if (static_cast<size_t>(walk.end) <= source.length &&
        partToken(source.text, walk.start, walk.end) && passesFilter(source, walk.index(), allow)) {
      Part part = partOf(source.text, walk.start, walk.end);
      int32_t slot;
      int32_t number =
          findCandidate(*work, source.text + walk.start, walk.length(), part.hash, &slot);
      if (number >= 0) token = &work->candidates[number];
    }
    if (token == nullptr || token->functionWord) {
      runLength = 0;
      continue;
    }
    const PosTag* tag = tagAt(source, walk.index());
    if (token->count++ == 0) {
      token->order = work->occurrences;
      token->tag = tag;
    }
    work->occurrences++;
    token->weightedCount += source.weight;
    // Only adjacent tokens merge.
    if (runLength > 0 && run[runLength - 1].end != walk.start) runLength = 0;
    if (runLength == kMaxKeywordParts) {
      for (int32_t i = 1; i < kMaxKeywordParts; i++) run[i - 1] = run[i];
      runLength--;
    }
    run[runLength++] = Part{walk.start, walk.end, token->hash, token->idfSum, tag};
    // The merges ending with this token, shortest first.
    for (int32_t first = runLength - 2; first >= 0; first--) {
      if (walk.end - run[first].start > kMaxWordLength) break;
      bool fresh;
      KeywordCandidate* merge = candidateOf(work, source.text, run, first, runLength, &fresh);
      if (merge == nullptr) continue;
      if (merge->count++ == 0) {
        merge->order = work->occurrences;
        merge->tag = run[first].tag;
      }
      work->occurrences++;
      merge->weightedCount += source.weight;
    }
  }
}

// A single word token, or a merge that recurs. Single characters and
// function words are candidates only to remember their lookup.
bool eligible(const KeywordCandidate& candidate) {
  if (candidate.partCount > 1) return candidate.count >= kMinMergeCount;
  return !candidate.functionWord && candidate.count > 0 &&
         TokenWalk::isWordLength(candidate.length);
}

// Marks every candidate that occurs only inside the eligible merge `merge`.
void markSubsumed(KeywordWork* work, const KeywordCandidate& merge) {
  for (int32_t first = 0; first < merge.partCount; first++) {
    int32_t start = first == 0 ? 0 : merge.partEnds[first - 1];
    for (int32_t last = first; last < merge.partCount; last++) {
      if (first == 0 && last == merge.partCount - 1) continue;
      int32_t slot;
      int32_t number = findCandidate(*work, merge.bytes + start, merge.partEnds[last] - start,
                                     mergeHash(merge.partHashes + first, last - first + 1), &slot);
      if (number >= 0 && work->candidates[number].count <= merge.count) {
        work->candidates[number].subsumed = true;
      }
    }
  }
}

bool ranksBefore(const Keyword& a, const Keyword& b) {
  return a.weight > b.weight || (a.weight == b.weight && a.order < b.order);
}

}  // namespace

void keepBest(const Keyword& keyword, Keyword* out, int32_t k, int32_t* found) {
  if (*found == k && !ranksBefore(keyword, out[k - 1])) return;
  int32_t at = *found < k ? (*found)++ : k - 1;
  while (at > 0 && ranksBefore(keyword, out[at - 1])) {
    out[at] = out[at - 1];
    at--;
  }
  out[at] = keyword;
}

bool parseTagSet(const char* text, TagSet* set) {
  set->count = 0;
  if (text == nullptr) return true;
  for (const char* at = text; *at != '\0';) {
    if (*at == ' ' || *at == ',' || *at == '\t') {
      at++;
      continue;
    }
    int32_t length = 0;
    PosTag tag = {};
    for (; *at != '\0' && *at != ' ' && *at != ',' && *at != '\t'; at++, length++) {
      unsigned char byte = static_cast<unsigned char>(*at);
      if (byte < 0x21 || byte > 0x7E || length + 1 >= kPosTagSize ||
          set->count == kMaxAllowedTags) {
        set->count = 0;
        return false;
      }
      tag.name[length] = *at;
    }
    set->tags[set->count++] = tag;
  }
  return true;
}

bool tagAllowed(const TagSet* set, const PosTag& tag) {
  if (set == nullptr || set->count == 0) return true;
  for (int32_t i = 0; i < set->count; i++) {
    if (std::strncmp(set->tags[i].name, tag.name, kPosTagSize) == 0) return true;
  }
  return false;
}

void initKeywordWork(KeywordWork* work) { std::memset(work, 0, sizeof *work); }

int32_t extractKeywords(const KeywordSource* sources, int32_t sourceCount, const IdfTable& idf,
                        KeywordWork* work, Keyword* out, int32_t k, const TagSet* allow) {
  if (!idfLoaded(idf)) return -1;
  // Free the slots the last call took.
  for (int32_t i = 0; i < work->candidateCount; i++) work->slots[work->candidates[i].slot] = 0;
  work->candidateCount = 0;
  work->occurrences = 0;
  if (k <= 0 || sources == nullptr) return 0;

  // Tokens first, all looked up together; then the counting walk, where
  // every token is found among them.
  for (int32_t i = 0; i < sourceCount; i++) {
    if (sources[i].text != nullptr && sources[i].boundaries != nullptr) {
      collectTokens(sources[i], idf, allow, work);
    }
  }
  lookUpTokens(idf, work);
  for (int32_t i = 0; i < sourceCount; i++) {
    if (sources[i].text != nullptr && sources[i].boundaries != nullptr)
      countSource(sources[i], allow, work);
  }
  for (int32_t i = 0; i < work->candidateCount; i++) {
    const KeywordCandidate& candidate = work->candidates[i];
    if (candidate.partCount > 1 && eligible(candidate)) markSubsumed(work, candidate);
  }

  // Insertion into the best k; of equal weights the first to occur wins.
  int32_t found = 0;
  for (int32_t i = 0; i < work->candidateCount; i++) {
    const KeywordCandidate& candidate = work->candidates[i];
    if (!eligible(candidate)) continue;
    Keyword keyword{candidate.bytes, candidate.length, candidate.weightedCount * candidate.idfSum,
                    candidate.order, candidate.tag};
    if (candidate.subsumed) keyword.weight *= kSubsumedFactor;
    if (!(keyword.weight > 0.0)) continue;
    keepBest(keyword, out, k, &found);
  }
  return found;
}

}  // namespace velmora
