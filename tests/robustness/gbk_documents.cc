#include "tests/robustness/gbk_documents.h"

namespace velmora {
namespace robustness {

const char kFullStop[] = "\xA1\xA3";  // 。

namespace {

const int kWordCount = 20;
const char* const kWords[kWordCount] = {
    "\xD6\xD0\xB9\xFA",  // 中国
    "\xBE\xAD\xBC\xC3",  // 经济
    "\xB7\xA2\xD5\xB9",  // 发展
    "\xD5\xFE\xB8\xAE",  // 政府
    "\xCA\xD0\xB3\xA1",  // 市场
    "\xC6\xF3\xD2\xB5",  // 企业
    "\xBC\xBC\xCA\xF5",  // 技术
    "\xB3\xC7\xCA\xD0",  // 城市
    "\xBD\xF1\xC4\xEA",  // 今年
    "\xD4\xF6\xB3\xA4",  // 增长
    "\xC5\xA9\xB4\xE5",  // 农村
    "\xBD\xCC\xD3\xFD",  // 教育
    "\xBF\xC6\xD1\xA7",  // 科学
    "\xC8\xCB\xC3\xF1",  // 人民
    "\xB9\xFA\xBC\xD2",  // 国家
    "\xBD\xA8\xC9\xE8",  // 建设
    "\xB8\xC4\xB8\xEF",  // 改革
    "\xBB\xB7\xBE\xB3",  // 环境
    "\xB9\xA4\xD7\xF7",  // 工作
    "\xC9\xE7\xBB\xE1",  // 社会
};
const char kComma[] = "\xA3\xAC";  // ，

}  // namespace

std::string newsSentence(int index) {
  std::string sentence;
  // The first four words spell the index in base 20: no two sentences of a
  // document are equal, so a summary sentence can be found by its text.
  int digits = index;
  for (int i = 0; i < 4; i++) {
    sentence += kWords[digits % kWordCount];
    digits /= kWordCount;
  }
  sentence += kComma;
  for (int i = 0; i < 8; i++) sentence += kWords[(index * 7 + i * 3) % kWordCount];
  sentence += kFullStop;
  return sentence;
}

std::string newsDocument(int count, int firstIndex) {
  std::string text;
  text.reserve(static_cast<size_t>(count) * 52);
  for (int i = 0; i < count; i++) text += newsSentence(firstIndex + i);
  return text;
}

bool isSentencesOf(const std::string& summary, const std::string& text, size_t* lastEnd) {
  size_t from = 0;
  size_t pos = 0;
  while (pos < summary.size()) {
    size_t stop = summary.find(kFullStop, pos);
    // Stop bytes are looked for at character boundaries only.
    while (stop != std::string::npos && (stop - pos) % 2 != 0)
      stop = summary.find(kFullStop, stop + 1);
    if (stop == std::string::npos) return false;
    std::string piece = summary.substr(pos, stop + 2 - pos);
    size_t found = text.find(piece, from);
    if (found == std::string::npos) return false;
    from = found + piece.size();
    pos = stop + 2;
  }
  *lastEnd = from;
  return true;
}

}  // namespace robustness
}  // namespace velmora
