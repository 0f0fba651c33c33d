#include "nlpe/dictionary.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "nlpe/gbk.h"
#include "nlpe/regular_file.h"

namespace nlpe {

namespace {

const char kMagic[8] = {'N', 'L', 'P', 'E', 'D', 'I', 'C', 'T'};
constexpr uint32_t kMaxNodes = 1u << 26;  // far above jieba's 0.5 million

uint32_t readU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool hostIsLittleEndian() {
  const uint32_t one = 1;
  unsigned char b;
  memcpy(&b, &one, 1);
  return b == 1;
}

// Joins directory and file name with the separator the directory already
// uses (backslash on Windows callers, '/' elsewhere; both work on Windows).
std::string joinPath(const char* directory, const char* name) {
  std::string path(directory);
  char sep =
      path.find('\\') != std::string::npos && path.find('/') == std::string::npos ? '\\' : '/';
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += sep;
  path += name;
  return path;
}

// Reads `count` items of `size` bytes into `out` and folds them into the checksum.
bool readSection(FILE* f, void* out, size_t size, size_t count, uint32_t sum[2]) {
  if (count == 0) return true;
  if (fread(out, size, count, f) != count) return false;
  checksumUpdate(out, size * count, sum);
  return true;
}

bool validLogp(float v) { return isfinite(v) && v <= 0.0f; }

bool validateTrie(const Trie& t) {
  const uint32_t n = static_cast<uint32_t>(t.nodes.size());
  for (uint32_t r : t.root) {
    if (r >= n) return false;
  }
  for (uint32_t i = 0; i < n; i++) {
    const Node& nd = t.nodes[i];
    if (nd.code >= kCharCount) return false;
    if (nd.logp != kNonWord && !validLogp(nd.logp)) return false;
    if (nd.childCount == 0) continue;
    // Children lie after their parent: a walk only moves forward.
    if (nd.firstChild <= i || nd.firstChild > n || nd.childCount > n - nd.firstChild) return false;
  }
  return true;
}

bool loadMain(FILE* f, int64_t fileSize, Dictionary* d) {
  unsigned char h[kHeaderSize];
  if (fileSize < static_cast<int64_t>(kHeaderSize) || fread(h, 1, kHeaderSize, f) != kHeaderSize)
    return false;
  if (memcmp(h, kMagic, 8) != 0 || readU32(h + 8) != kFileVersion ||
      readU32(h + 12) != kHeaderSize || readU32(h + 16) != static_cast<uint32_t>(kCharCount))
    return false;
  const uint32_t nodeCount = readU32(h + 20);
  const uint32_t regionalCount = readU32(h + 44);
  if (nodeCount < 1 || nodeCount > kMaxNodes || regionalCount < 1 || regionalCount > kMaxNodes)
    return false;
  const uint64_t expected = kHeaderSize + 4ull * kCharCount + uint64_t(sizeof(Node)) * nodeCount +
                            4ull * (4 + 16 + 4ull * kCharCount) + 2ull * kCharCount +
                            4ull * kCharCount + uint64_t(sizeof(Node)) * regionalCount;
  if (readU32(h + 24) != expected || static_cast<uint64_t>(fileSize) != expected) return false;
  double logTotal;
  memcpy(&logTotal, h + 32, sizeof logTotal);
  if (!isfinite(logTotal) || logTotal <= 0.0) return false;
  memcpy(d->mainHeader, h, kHeaderSize);
  d->mainFileSize = fileSize;

  d->main.root.resize(kCharCount);
  d->main.nodes.resize(nodeCount);
  std::vector<float> emit(4 * size_t(kCharCount));
  d->fold.resize(kCharCount);
  d->regional.root.resize(kCharCount);
  d->regional.nodes.resize(regionalCount);
  uint32_t sum[2] = {1, 0};
  if (!readSection(f, d->main.root.data(), 4, kCharCount, sum) ||
      !readSection(f, d->main.nodes.data(), sizeof(Node), nodeCount, sum) ||
      !readSection(f, d->hmmStart, 4, 4, sum) || !readSection(f, d->hmmTrans, 4, 16, sum) ||
      !readSection(f, emit.data(), 4, emit.size(), sum) ||
      !readSection(f, d->fold.data(), 2, d->fold.size(), sum) ||
      !readSection(f, d->regional.root.data(), 4, kCharCount, sum) ||
      !readSection(f, d->regional.nodes.data(), sizeof(Node), regionalCount, sum))
    return false;
  if (checksumFinish(sum) != readU32(h + 28)) return false;
  if (!validateTrie(d->main) || !validateTrie(d->regional)) return false;
  indexChildren(&d->main);
  indexChildren(&d->regional);

  for (uint16_t c : d->fold)
    if (c >= kCharCount) return false;
  for (float v : d->hmmStart)
    if (!validLogp(v)) return false;
  for (float v : d->hmmTrans)
    if (!validLogp(v)) return false;
  // Interleave the states so one character's four emissions share a line.
  d->hmmEmit.resize(emit.size());
  for (int s = 0; s < 4; s++) {
    for (int i = 0; i < kCharCount; i++) {
      float v = emit[size_t(s) * kCharCount + i];
      if (!validLogp(v)) return false;
      d->hmmEmit[size_t(i) * 4 + s] = v;
    }
  }
  d->unknownLogp = -logTotal;
  return true;
}

void setCharFlags(Dictionary* d) {
  // ling, circle zero, ideographic zero, yi, er, san, si, wu, liu, qi, ba,
  // jiu, shi, bai, qian, wan, yi (10^8), liang
  static const char kNumerals[] =
      "\xC1\xE3\xA1\xF0\xA9\x96\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF"
      "\xB0\xCB\xBE\xC5\xCA\xAE\xB0\xD9\xC7\xA7\xCD\xF2\xD2\xDA\xC1\xBD";
  // nian (year), yue (month), ri (day), shi (hour), fen (minute), miao (second)
  static const char kUnits[] = "\xC4\xEA\xD4\xC2\xC8\xD5\xCA\xB1\xB7\xD6\xC3\xEB";
  d->charFlags.assign(kCharCount, 0);
  for (size_t k = 0; k + 1 < sizeof kNumerals; k += 2) {
    d->charFlags[charIndex(static_cast<unsigned char>(kNumerals[k]),
                           static_cast<unsigned char>(kNumerals[k + 1]))] |= kCharNumeral;
  }
  for (size_t k = 0; k + 1 < sizeof kUnits; k += 2) {
    d->charFlags[charIndex(static_cast<unsigned char>(kUnits[k]),
                           static_cast<unsigned char>(kUnits[k + 1]))] |= kCharUnit;
  }
}

// The optional user dictionary's text, or false when user.dict is there
// but cannot be used: not a regular file, unreadable, larger than
// kMaxUserDictSize or cut short while read. The caller then goes on
// without it.
bool readUserDictionary(const std::string& path, std::string* text) {
  LoadResult r = readUserFile(path.c_str(), text);
  if (r != kLoaded) text->clear();
  return r == kLoaded || r == kLoadNotFound;
}

}  // namespace

void indexChildren(Trie* t) {
  t->rootNodes.assign(kCharCount, Node{0, 0, 0, kNonWord});
  std::vector<bool> indexed(t->nodes.size());
  for (int c = 0; c < kCharCount; c++) {
    if (t->root[c] == 0) continue;
    t->rootNodes[c] = t->nodes[t->root[c]];
    indexed[t->root[c]] = true;
  }
  size_t entries = 0;
  for (size_t i = 0; i < t->nodes.size(); i++) {
    const Node& nd = t->nodes[i];
    if (nd.childCount > kScannedChildren) indexed[i] = true;
    if (indexed[i]) entries += nd.childCount;
  }
  // Two slots in four used on average: few buckets overflow.
  uint32_t buckets = 1;
  while (buckets * kSlotsPerBucket < 2 * entries) buckets <<= 1;
  t->bucketMask = buckets - 1;
  t->childIndex.assign(buckets, ChildBucket{});
  for (size_t i = 0; i < t->nodes.size(); i++) {
    if (!indexed[i]) continue;
    const Node& nd = t->nodes[i];
    for (uint32_t c = nd.firstChild; c < nd.firstChild + nd.childCount; c++) {
      const Node& child = t->nodes[c];
      for (uint32_t h = childHash(nd.firstChild, child.code, t->bucketMask);;
           h = (h + 1) & t->bucketMask) {
        ChildBucket& b = t->childIndex[h];
        uint32_t k = 0;
        while (k < kSlotsPerBucket && (b.parentFirst[k] & ~kOverflowed) != 0) k++;
        if (k < kSlotsPerBucket) {
          b.parentFirst[k] |= nd.firstChild;
          b.code[k] = child.code;
          b.childCount[k] = child.childCount;
          b.firstChild[k] = child.firstChild;
          b.logp[k] = child.logp;
          break;
        }
        b.parentFirst[0] |= kOverflowed;
      }
    }
  }
}

void checksumUpdate(const void* data, size_t size, uint32_t state[2]) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t a = state[0], b = state[1];
  for (size_t i = 0; i + 4 <= size; i += 4) {
    a += readU32(p + i);
    b += a;
  }
  state[0] = a;
  state[1] = b;
}

uint32_t checksumFinish(const uint32_t state[2]) { return state[0] ^ (state[1] << 1); }

LoadResult readUserFile(const char* path, std::string* text) {
  OpenResult opened;
  int64_t size = 0;
  FILE* f = openRegularFile(path, &opened, &size);
  if (f == nullptr) return opened == kNoFile ? kLoadNotFound : kLoadUnreadable;
  LoadResult r = size >= 0 && size <= kMaxUserDictSize ? kLoaded : kLoadTooLarge;
  if (r == kLoaded) {
    text->resize(static_cast<size_t>(size));
    if (size != 0 && fread(&(*text)[0], 1, text->size(), f) != text->size()) r = kLoadUnreadable;
  }
  fclose(f);
  return r;
}

LoadResult loadDictionary(const char* directory, const LineReport& report, Dictionary* d) {
  if (directory == nullptr || directory[0] == '\0') return kLoadNotFound;
  if (!hostIsLittleEndian()) return kLoadDamaged;
  d->hmm = false;
  d->folding = true;
  OpenResult opened;
  int64_t size = 0;
  FILE* f = openRegularFile(joinPath(directory, "nlpe.dict").c_str(), &opened, &size);
  if (f == nullptr) return opened == kNoFile ? kLoadNotFound : kLoadUnreadable;
  bool ok = size > 0 && loadMain(f, size, d);
  fclose(f);
  if (!ok) return kLoadDamaged;
  setCharFlags(d);

  // The user dictionary only adds words: one that cannot be used is left
  // out, and the main dictionary still loads.
  d->user = Trie();
  d->userEntries.clear();
  d->userText.clear();
  const std::string userPath = joinPath(directory, "user.dict");
  if (readUserDictionary(userPath, &d->userText)) {
    parseUserDictionary(d->userText.data(), d->userText.size(), userPath.c_str(), report,
                        &d->userEntries);
  }
  return kLoaded;
}

bool sameDictionaryFiles(const char* directory, const Dictionary& d) {
  if (directory == nullptr || directory[0] == '\0' || d.main.empty()) return false;
  OpenResult opened;
  int64_t size = 0;
  FILE* f = openRegularFile(joinPath(directory, "nlpe.dict").c_str(), &opened, &size);
  if (f == nullptr) return false;
  // The header holds the sizes and the checksum of everything after it:
  // the same header over a body that still matches its checksum is the
  // same file. The body goes through a small buffer only; the loaded
  // dictionary's own pages are not read.
  setvbuf(f, nullptr, _IONBF, 0);
  unsigned char h[kHeaderSize];
  bool same = size == d.mainFileSize && fread(h, 1, kHeaderSize, f) == kHeaderSize &&
              memcmp(h, d.mainHeader, kHeaderSize) == 0;
  if (same) {
    uint32_t sum[2] = {1, 0};
    unsigned char buffer[32 * 1024];
    int64_t left = size - static_cast<int64_t>(kHeaderSize);
    while (same && left > 0) {
      size_t n =
          left < static_cast<int64_t>(sizeof buffer) ? static_cast<size_t>(left) : sizeof buffer;
      same = fread(buffer, 1, n, f) == n;
      if (same) checksumUpdate(buffer, n, sum);
      left -= static_cast<int64_t>(n);
    }
    same = same && checksumFinish(sum) == readU32(h + 28);
  }
  fclose(f);
  if (!same) return false;
  std::string text;
  readUserDictionary(joinPath(directory, "user.dict"), &text);  // left out: compared as none
  return text == d.userText;
}

}  // namespace nlpe
