// The velmora command's own pieces (code-page conversion, JSON input,
// summary facts, worker processes) and its summarize path end to end. Built natively and with
// MinGW, so under Wine it checks the Windows conversion and file code too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/host.h"
#include "cli/process.h"
#include "util/utf8.h"
#if defined(_WIN32)
#include "cli/windows_strings.h"
#endif
#include "cli/json.h"
#include "cli/line_reader.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/summarize.h"
#include "cli/text.h"

namespace velmora_cli {
namespace {

// UTF-8 and GBK spellings of the same text.
const char kUtf8Text[] = "\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82";  // 中文。
const char kGbkText[] = "\xD6\xD0\xCE\xC4\xA1\xA3";
const char kEmoji[] = "\xF0\x9F\x98\x80";        // U+1F600, not in GBK
const char kExtB[] = "\xF0\xA0\x80\x80";         // U+20000, not in GBK
const char kGb18030ExtB[] = "\x95\x32\x82\x36";  // U+20000 in GB18030

const char kGbkValidUtf8[] = "\xC4\xBF\xC7\xB0\xCF\xB5\xCD\xB3";  // 目前系统

// 900 bytes of UTF-8 Chinese text.
std::string longUtf8() {
  std::string text;
  for (int i = 0; i < 100; i++) text += kUtf8Text;
  return text;
}

struct ToGbkCase {
  const char* label;
  std::string input;
  Encoding encoding;
  bool ok;
  std::string gbk;
  size_t replaced;
  const char* errorPart;
};

TEST(ToGbkTest, ConvertsReplacesAndRefuses) {
  const ToGbkCase cases[] = {
      {"utf8", kUtf8Text, Encoding::kUtf8, true, kGbkText, 0, ""},
      {"auto utf8", kUtf8Text, Encoding::kAuto, true, kGbkText, 0, ""},
      {"auto gbk", kGbkText, Encoding::kAuto, true, kGbkText, 0, ""},
      {"gbk as is", kGbkText, Encoding::kGbk, true, kGbkText, 0, ""},
      {"bom dropped", std::string("\xEF\xBB\xBF") + kUtf8Text, Encoding::kAuto, true, kGbkText, 0,
       ""},
      {"missing chars", std::string("a") + kEmoji + kExtB + "b", Encoding::kUtf8, true,
       "a\xA1\xFE\xA1\xFE"
       "b",
       2, ""},
      {"gb18030", std::string(kGbkText) + kGb18030ExtB, Encoding::kGb18030, true,
       std::string(kGbkText) + "\xA1\xFE", 1, ""},
      // 目前 and 系统 in GBK are also well-formed UTF-8 ("Ŀǰϵͳ"): still GBK.
      {"short gbk", kGbkValidUtf8, Encoding::kAuto, true, kGbkValidUtf8, 0, ""},
      {"auto gb18030", std::string(kGbkText) + kGb18030ExtB, Encoding::kAuto, true,
       std::string(kGbkText) + "\xA1\xFE", 1, ""},
      {"nul", std::string("ab\0c", 4), Encoding::kAuto, false, "", 0, "NUL byte at offset 2"},
      {"bad utf8", "ab\xC0\x80\xFF", Encoding::kUtf8, false, "", 0,
       "not valid UTF-8 (bad byte at offset 2); repair it"},
      {"surrogate", "\xED\xA0\x80", Encoding::kUtf8, false, "", 0, "not valid UTF-8"},
      {"gbk as utf8", kGbkText, Encoding::kUtf8, false, "", 0,
       "not valid UTF-8 (bad byte at offset 0); it reads as GBK: give --encoding gbk"},
      {"utf8 as gbk", std::string(kUtf8Text) + "\n", Encoding::kGbk, false, "", 0,
       "); it reads as UTF-8: give --encoding utf-8"},
      {"bad gbk", "\xD6\xD0\xFF", Encoding::kGbk, false, "", 0, "bad byte at offset 2"},
      {"neither", "\xFF\xFE", Encoding::kAuto, false, "", 0,
       "not valid UTF-8 (bad byte at offset 0), nor GBK"},
      // One bad byte late in UTF-8: named as UTF-8, at its own offset.
      {"late bad utf8", longUtf8() + "\xFF" + kUtf8Text, Encoding::kAuto, false, "", 0,
       "not valid UTF-8 (bad byte at offset 900), nor GBK"},
      {"cut gbk", "\xD6\xD0\xCE", Encoding::kGbk, false, "", 0, "offset 2"},
  };
  for (const ToGbkCase& c : cases) {
    bool gb18030 =
        c.encoding == Encoding::kGb18030 || c.input.find(kGb18030ExtB) != std::string::npos;
    if (gb18030 && !encodingAvailable(Encoding::kGb18030)) continue;  // not under Wine
    std::string gbk, error;
    size_t replaced = 0;
    Encoding used;
    bool ok = toGbk(c.input, c.encoding, &gbk, &replaced, &used, &error);
    EXPECT_EQ(ok, c.ok) << c.label << ": " << error;
    if (c.ok) {
      EXPECT_EQ(gbk, c.gbk) << c.label;
      EXPECT_EQ(replaced, c.replaced) << c.label;
    } else {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.label << ": " << error;
    }
  }
}

TEST(FromGbkTest, ConvertsAndMarksBadBytes) {
  size_t bad = 0;
  EXPECT_EQ(fromGbk(kGbkText, Encoding::kUtf8, &bad), kUtf8Text);
  EXPECT_EQ(fromGbk(kGbkText, Encoding::kGbk, &bad), kGbkText);
  if (encodingAvailable(Encoding::kGb18030)) {
    EXPECT_EQ(fromGbk(kGbkText, Encoding::kGb18030, &bad), kGbkText);
  }
  EXPECT_EQ(bad, 0u);
  // A stray byte becomes U+FFFD; the text around it survives.
  EXPECT_EQ(fromGbk(std::string("\xD6\xD0\xFF\xCE\xC4"), Encoding::kUtf8, &bad),
            "\xE4\xB8\xAD\xEF\xBF\xBD\xE6\x96\x87");
  EXPECT_EQ(bad, 1u);
}

TEST(JsonTest, ParsesLinesAndRefusesBadOnes) {
  JsonValue v;
  std::string error;
  ASSERT_TRUE(
      parseJson(R"( {"id":"a\"1","text":"x\u4e2d\ud83d\ude00\n","struct":[["k",-2]],"n":1.5e3} )",
                &v, &error))
      << error;
  EXPECT_EQ(v.find("text")->text, "x\xE4\xB8\xAD\xF0\x9F\x98\x80\n");
  EXPECT_EQ(v.find("struct")->items[0].items[1].text, "-2");
  std::string out;
  writeJson(*v.find("id"), &out);
  EXPECT_EQ(out, "\"a\\\"1\"");

  const char* bad[] = {"",   "{",     "{\"a\":}", "[1,]", "\"\\ud800\"",  "\"a\nb\"",  "{\"a\" 1}",
                       "01", "[1] 2", "\"\\x\"",  "tru",  "\"\xC0\x80\"", "{\"a\":1,}"};
  for (const char* text : bad) EXPECT_FALSE(parseJson(text, &v, &error)) << text;
  std::string deep(100, '[');
  EXPECT_FALSE(parseJson(deep + std::string(100, ']'), &v, &error));
}

TEST(JsonTest, LastDuplicateKeyCountsAndOutputStaysUtf8) {
  JsonValue v;
  std::string error;
  ASSERT_TRUE(parseJson(R"({"id":1,"text":"a","id":2})", &v, &error)) << error;
  EXPECT_EQ(v.find("id")->text, "2");
  EXPECT_FALSE(parseJson("{\"text\":\"ab\xFF\"}", &v, &error));
  EXPECT_EQ(error, "not valid UTF-8 at byte 11");

  // Each byte that starts no UTF-8 character becomes U+FFFD; valid ones stay.
  std::string out;
  writeJsonString("a\xFF\xE4\xB8\xAD\xE4\xB8z\x80", &out);
  EXPECT_EQ(out, "\"a\xEF\xBF\xBD\xE4\xB8\xAD\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD\"");
}

TEST(Utf8Test, OneDecoderForEveryCaller) {
  struct Case {
    std::string bytes;
    size_t length;  // 0: not a valid character
    uint32_t code;
  } cases[] = {
      {"a", 1, 'a'},
      {"\xC2\xA0", 2, 0xA0},
      {"\xE4\xB8\xAD", 3, 0x4E2D},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC0\x80", 0, 0},          // overlong NUL
      {"\xE0\x9F\xBF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\x80", 0, 0},              // stray continuation byte
      {"\xE4\xB8", 0, 0},          // cut short
      {"\xE4\x41\xAD", 0, 0},      // not a continuation byte
  };
  for (const Case& c : cases) {
    uint32_t code = 0;
    EXPECT_EQ(c.length, util::decodeUtf8(c.bytes.data(), c.bytes.size(), &code)) << c.bytes;
    size_t bad = 99;
    EXPECT_EQ(c.length != 0, isUtf8(c.bytes.data(), c.bytes.size(), &bad)) << c.bytes;
    if (c.length == 0) {
      EXPECT_EQ(0u, bad);
      continue;
    }
    EXPECT_EQ(c.code, code);
    // Encoding gives the same bytes back.
    std::string again;
    util::appendUtf8(code, &again);
    EXPECT_EQ(c.bytes, again);
  }
}

Options parse(const std::vector<std::string>& args, std::string* error) {
  Options o;
  std::vector<std::string> argv(1, "velmora");
  argv.insert(argv.end(), args.begin(), args.end());
  if (!parseOptions(argv, &o, error)) o.command = Command::kNone;
  return o;
}

TEST(OptionsTest, ShortLongAndAttachedValuesAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    Command command;        // kNone: refused
    const char* errorPart;  // with kNone
  } cases[] = {
      {{"-V"}, Command::kVersion, nullptr},
      {{"summarize", "-V", "--frob"}, Command::kVersion, nullptr},
      {{"--version"}, Command::kVersion, nullptr},
      {{"segment", "-h"}, Command::kHelp, nullptr},
      {{"summarize", "-n5", "--percent=30", "-j", "2"}, Command::kSummarize, nullptr},
      {{"summarize", "-n", "21"}, Command::kNone, "invalid sentence count '21'"},
      {{"summarize", "--jobs=-1"}, Command::kNone, "invalid job count '-1'"},
      {{"segment", "--json"}, Command::kNone, "option --json applies only to 'summarize'"},
      {{"-n", "5", "summarize"}, Command::kNone, "option -n before the command"},
      {{"summarize", "--json=1"}, Command::kNone, "option --json takes no value"},
      {{"summarize", "--capacity"}, Command::kNone, "option --capacity needs a value"},
      {{"summarize", "-x"}, Command::kNone, "unknown option '-x'"},
      {{"summarize", "--first-line", "0"}, Command::kNone, "invalid first line '0'"},
      {{"summarize", "--fail="}, Command::kNone, "--fail needs a reason"},
      {{"segment", "--stdin-name", "a"}, Command::kNone, "applies only to 'summarize'"},
      {{"segment", "--user-dict", "a", "--user-dict=b", "--hmm"}, Command::kSegment, nullptr},
      {{"summarize", "--user-dict="}, Command::kNone, "--user-dict needs a file"},
      {{"segment", "--user-dict"}, Command::kNone, "option --user-dict needs a value"},
      {{"segment", "--no-hmm=1"}, Command::kNone, "option --no-hmm takes no value"},
      {{"--hmm", "segment"}, Command::kNone, "option --hmm before the command"},
  };
  for (const Case& c : cases) {
    std::string error;
    Options o = parse(c.args, &error);
    EXPECT_EQ(c.command, o.command) << c.args[0] << " " << error;
    if (c.errorPart != nullptr) {
      EXPECT_NE(std::string::npos, error.find(c.errorPart)) << error;
    }
  }
  std::string error;
  Options o = parse({"summarize", "-n5", "--percent=30", "-j", "2"}, &error);
  EXPECT_EQ(30, o.size);
  EXPECT_TRUE(o.asPercent);
  EXPECT_EQ(2, o.jobs);
  o = parse({"summarize", "--jsonl", "--stdin-name=a.jsonl", "--first-line", "9007199254740991"},
            &error);
  EXPECT_EQ("a.jsonl", o.stdinName);
  EXPECT_EQ(9007199254740991LL, o.firstLine);
  EXPECT_TRUE(o.workerArguments == std::vector<std::string>{"--jsonl"});
  o = parse({"segment", "--user-dict", "a", "--hmm", "--user-dict=b", "--no-hmm"}, &error);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), o.userDicts);
  EXPECT_FALSE(o.hmm);  // the last switch counts
  EXPECT_TRUE(parse({"summarize", "--no-hmm", "--hmm"}, &error).hmm);
}

TEST(OptionsTest, WorkersGetTheSettingsBackFromTheTable) {
  std::string error;
  Options o =
      parse({"summarize", "-n", "3", "--struct", "a:2", "--jobs", "4", "--json", "--no-progress",
             "--capacity=99", "--user-dict", "u.dict", "--hmm", "file.txt"},
            &error);
  ASSERT_EQ(Command::kSummarize, o.command) << error;
  std::vector<std::string> expected = {"--sentences=3", "--struct=a:2",       "--json",
                                       "--capacity=99", "--user-dict=u.dict", "--hmm"};
  EXPECT_EQ(expected, o.workerArguments);
  std::vector<std::string> again(1, "summarize");
  again.insert(again.end(), o.workerArguments.begin(), o.workerArguments.end());
  Options w = parse(again, &error);
  EXPECT_EQ(o.size, w.size);
  EXPECT_EQ(o.capacity, w.capacity);
  EXPECT_EQ(o.json, w.json);
  EXPECT_EQ(o.userDicts, w.userDicts);
  EXPECT_TRUE(w.hmm);
  ASSERT_EQ(1u, w.structs.size());
  EXPECT_EQ(2, w.structs[0].weight);
}

TEST(OptionsTest, HelpListsEveryOptionOfItsCommand) {
  std::string summarize = usageText(Command::kSummarize);
  for (const char* line :
       {"  -n, --sentences N       summary of N sentences", "      --output-encoding ENC  utf-8",
        "  -j, --jobs N ", "  -V, --version ", "      --jsonl "})
    EXPECT_NE(std::string::npos, summarize.find(line)) << line;
  EXPECT_EQ(std::string::npos, usageText(Command::kSegment).find("--jobs"));
  EXPECT_NE(std::string::npos, usageText(Command::kNone).find("  -V, --version "));
}

TEST(ProgressTest, OffForDumbTerminalsAndWhenNotAskedOrNotATerminal) {
  struct Case {
    bool asked, terminal;
    const char* term;
    bool wanted;
  } cases[] = {
      {true, true, "xterm-256color", true}, {true, true, nullptr, true},
      {true, true, "dumb", false},          {false, true, "xterm", false},
      {true, false, "xterm", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.wanted, progressWanted(c.asked, c.terminal, c.term))
        << c.asked << c.terminal << (c.term ? c.term : "(unset)");
  }
}

// Each redraw of the bar, as the terminal would show it.
std::vector<std::string> drawnLines(int columns, int documents) {
  std::FILE* sink = std::tmpfile();
  if (sink == nullptr) return {};
  Progress progress(true, columns, documents, 1000000000, sink);
  for (int i = 0; i < documents; i++) progress.add(123456789, i % 2 == 0);
  progress.finish();
  std::string drawn(static_cast<size_t>(std::ftell(sink)), '\0');
  std::rewind(sink);
  drawn.resize(std::fread(&drawn[0], 1, drawn.size(), sink));
  std::fclose(sink);
  std::vector<std::string> lines;
  for (size_t start = 0; (start = drawn.find('\r', start)) != std::string::npos; start++) {
    size_t end = drawn.find("\x1b[K", start);
    lines.push_back(drawn.substr(start + 1, end - start - 1));
  }
  return lines;
}

TEST(ProgressTest, LineNeverReachesTheLastColumn) {
  for (int columns : {20, 40, 200, 0}) {
    std::vector<std::string> lines = drawnLines(columns, 5);
    ASSERT_FALSE(lines.empty()) << columns;
    size_t width = static_cast<size_t>(columns == 0 ? 80 : columns) - 1;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), width) << columns << ": " << line;
      EXPECT_EQ(std::string::npos, line.find('\n'));
    }
    // A wide terminal shows the whole line.
    if (columns == 200) {
      EXPECT_NE(std::string::npos, lines.back().find("failed"));
    }
  }
}

TEST(WeightTest, OneParserForEveryWeight) {
  struct Case {
    const char* text;
    bool ok;
    int32_t weight;
  };
  const Case cases[] = {{"3", true, 3},
                        {"-2", true, -2},
                        {"0", true, 0},
                        {"2147483647", true, INT32_MAX},
                        {"-2147483648", true, INT32_MIN},
                        {"+3", false, 0},
                        {"3.0", false, 0},
                        {"99999999999", false, 0},
                        {"2147483648", false, 0},
                        {" 3", false, 0},
                        {"\t3", false, 0},
                        {"3 ", false, 0},
                        {"", false, 0},
                        {"-", false, 0},
                        {"1e3", false, 0}};
  for (const Case& c : cases) {
    int32_t weight = 0;
    EXPECT_EQ(parseWeight(c.text, &weight), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(weight, c.weight) << c.text;
    }
    StructText arg;
    std::string error;
    EXPECT_EQ(parseStructArgument(std::string("k:") + c.text, &arg, &error), c.ok) << c.text;
    std::string fileError;
    std::vector<StructText> lines;
    bool tab = std::string(c.text).find('\t') != std::string::npos;  // a file splits at it
    EXPECT_EQ(parseStructFile("f", std::string("k\t") + c.text, &lines, &fileError), c.ok || tab)
        << c.text;
  }
  // Text after the last ':' that does not start like a number is text.
  StructText arg;
  std::string error;
  ASSERT_TRUE(parseStructArgument("http://example.org", &arg, &error));
  EXPECT_EQ(arg.text, "http://example.org");
  EXPECT_EQ(arg.weight, 1);
  ASSERT_TRUE(parseStructArgument("a:b:7", &arg, &error));
  EXPECT_EQ(arg.text, "a:b");
  EXPECT_EQ(arg.weight, 7);
}

TEST(LineReaderTest, EveryByteInItsOwnLine) {
  std::filesystem::path path =
      std::filesystem::u8path(executableDirectory()) / "velmora_lines.jsonl";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string("a\0b\n\nc\r\nlast", 12);
  }
  std::FILE* file = openForReading(path.u8string());
  ASSERT_NE(file, nullptr);
  LineReader reader(file);
  std::vector<std::string> lines;
  std::vector<size_t> sizes;
  std::string line;
  size_t size = 0;
  while (reader.next(&line, &size)) {
    lines.push_back(line);
    sizes.push_back(size);
  }
  EXPECT_FALSE(reader.failed());
  std::fclose(file);
  std::filesystem::remove(path);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string("a\0b", 3), "", "c\r", "last"}));
  EXPECT_EQ(sizes, (std::vector<size_t>{4, 1, 3, 4}));
}

TEST(SummaryBufferTest, NeverMoreThanTheTextCanFill) {
  EXPECT_EQ(summaryBufferSize(32768, 100), 101);
  EXPECT_EQ(summaryBufferSize(1 << 30, 0), 1);
  EXPECT_EQ(summaryBufferSize(50, 100), 50);
  EXPECT_EQ(summaryBufferSize(101, 100), 101);
  EXPECT_EQ(summaryBufferSize(INT32_MAX, size_t{3} << 31), INT32_MAX);
}

TEST(DescribeSummaryTest, FindsSentencesAndOnlyCertainOffsets) {
  // Three GBK "sentences" A。B。A。 with a line break; A appears twice.
  const std::string a = "\xB0\xA1\xA1\xA3", b = "\xB0\xA2\xA1\xA3";
  std::string original = a + "\r\n" + b + a;
  std::string stripped = a + b + a;
  SummaryFacts facts = describeSummary(original, stripped, b, false);
  EXPECT_EQ(facts.sentences, 1);
  ASSERT_EQ(facts.offsets.size(), 1u);
  EXPECT_EQ(facts.offsets[0], std::make_pair(size_t{4}, size_t{6}));  // characters, CR LF counted
  facts = describeSummary(original, stripped, b + a, false);
  EXPECT_EQ(facts.sentences, 2);
  EXPECT_TRUE(facts.offsets.empty());  // the second A could be either
  facts = describeSummary(original, stripped, b + a, true);
  EXPECT_TRUE(facts.conclusion);
  ASSERT_EQ(facts.offsets.size(), 1u);
  EXPECT_EQ(facts.offsets[0], std::make_pair(size_t{4}, size_t{8}));
  facts = describeSummary(original, stripped, "\xB0\xA1", false);  // no full stop at the end
  EXPECT_EQ(facts.sentences, -1);
}

// Runs the velmora executable beside this test; returns its exit status.
int runVelmora(const std::string& args, std::string* output) {
#if defined(_WIN32)
  const std::string exe = executableDirectory() + "\\velmora.exe";
#else
  const std::string exe = executableDirectory() + "/velmora";
#endif
  std::filesystem::path outFile =
      std::filesystem::u8path(executableDirectory()) / "velmora_cli_out.txt";
  std::string command = "\"" + exe + "\" " + args + " > \"" + outFile.string() + "\"";
#if defined(_WIN32)
  command = "\"" + command + "\"";  // cmd /c drops the outer quotes
#endif
#if defined(_WIN32)
  int status = _wsystem(toWide(command).c_str());  // arguments beyond the ANSI code page
#else
  int status = std::system(command.c_str());
#endif
  std::ifstream in(outFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  *output = text.str();
  in.close();
  std::filesystem::remove(outFile);
#if !defined(_WIN32)
  if (WIFEXITED(status)) status = WEXITSTATUS(status);
#endif
  return status;
}

std::string sample(const char* encoding, const char* name) {
  return std::string("samples/") + encoding + "/" + name + ".txt";
}

// Run with the repository as working directory.
TEST(SummarizeCommandTest, SameSummaryFromUtf8AndGbk) {
  for (const char* name : {"news", "tea", "report", "transit"}) {
    std::string fromUtf8, fromGbk;
    ASSERT_EQ(runVelmora("summarize -n 3 " + sample("utf8", name), &fromUtf8), 0) << name;
    ASSERT_EQ(runVelmora("summarize -n 3 " + sample("gbk", name), &fromGbk), 0) << name;
    EXPECT_FALSE(fromUtf8.size() <= 1) << name;
    EXPECT_EQ(fromUtf8, fromGbk) << name;
  }
}

TEST(SummarizeCommandTest, ConclusionPercentAndErrors) {
  std::string out;
  ASSERT_EQ(runVelmora("summarize --json " + sample("gbk", "news"), &out), 0);
  EXPECT_NE(out.find("\"conclusion\":true"), std::string::npos) << out;
  // The conclusion paragraph is the sample's last line.
  std::ifstream news(sample("utf8", "news"), std::ios::binary);
  std::string line, last;
  while (std::getline(news, line)) last = line;
  EXPECT_NE(out.find("\"summary\":\"" + last + "\""), std::string::npos) << out;

  ASSERT_EQ(runVelmora("summarize --json -p 10 " + sample("utf8", "report"), &out), 0);
  EXPECT_NE(out.find("\"conclusion\":false,\"sentences\":3"), std::string::npos) << out;

  EXPECT_EQ(runVelmora("summarize samples/none.txt " + sample("utf8", "tea"), &out), 1);
  EXPECT_NE(out.find("==> " + sample("utf8", "tea") + " <=="), std::string::npos) << out;
  EXPECT_EQ(runVelmora("summarize -n 99 " + sample("utf8", "tea"), &out), 2);
}

#if defined(_WIN32)
// Arguments come as UTF-16, so a --struct text is UTF-8 even when the
// documents are GBK: 同时 must weigh the same as with UTF-8 input.
TEST(SummarizeCommandTest, StructArgumentsAreUtf8WhateverTheInputEncoding) {
  std::string fromGbk, fromUtf8, plain;
  const std::string args = "summarize -n 1 --struct \xE5\x90\x8C\xE6\x97\xB6:9 ";
  ASSERT_EQ(runVelmora(args + "--encoding gbk " + sample("gbk", "transit"), &fromGbk), 0);
  ASSERT_EQ(runVelmora(args + sample("utf8", "transit"), &fromUtf8), 0);
  ASSERT_EQ(runVelmora("summarize -n 1 " + sample("utf8", "transit"), &plain), 0);
  EXPECT_EQ(fromGbk, fromUtf8);
  EXPECT_NE(fromUtf8, plain);  // so the weight took effect
}
#endif

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// JSONL output with --jobs is the output of one process, line for line, with
// the command's options reaching the workers.
TEST(SummarizeCommandTest, JobsKeepOrderAndOptions) {
  std::filesystem::path input =
      std::filesystem::u8path(executableDirectory()) / "velmora_cli_in.jsonl";
  {
    std::ofstream out(input, std::ios::binary);
    const char* names[] = {"news", "tea", "report", "transit"};
    for (int i = 0; i < 20; i++) {
      if (i == 7) {
        out << "{\"id\":7,\"text\":\n";  // a broken line fails in its place
        continue;
      }
      std::string text = ReadFile(sample("utf8", names[i % 4]));
      if (i % 3 == 0) text += text;  // uneven work
      std::string line = "{\"id\":" + std::to_string(i) + ",\"text\":";
      writeJsonString(text, &line);
      out << line << "}\n";
    }
  }
  const std::string redirect = " < \"" + input.string() + "\"";
  std::string one, three, longer;
  EXPECT_EQ(runVelmora("summarize -n 1 --jsonl" + redirect, &one), 1);
  EXPECT_EQ(runVelmora("summarize -n 1 --jsonl --jobs 3" + redirect, &three), 1);
  EXPECT_EQ(runVelmora("summarize --jsonl --jobs 3" + redirect, &longer), 1);
  std::filesystem::remove(input);
  EXPECT_EQ(three, one);
  EXPECT_NE(longer, one);  // so -n 1 took effect in the workers

  std::istringstream lines(three);
  std::string line;
  int expected = 0;
  while (std::getline(lines, line)) {
    JsonValue v;
    std::string error;
    ASSERT_TRUE(parseJson(line, &v, &error)) << line;
    const JsonValue* id = v.find("id");
    ASSERT_NE(id, nullptr) << line;
    if (expected == 7) {
      EXPECT_EQ(id->type, JsonValue::kNull) << line;
      EXPECT_NE(v.find("error"), nullptr) << line;
    } else {
      EXPECT_EQ(id->text, std::to_string(expected)) << line;
      EXPECT_NE(v.find("summary"), nullptr) << line;
    }
    expected++;
  }
  EXPECT_EQ(expected, 20);

  // Plain output of several files: the workers write the headers too.
  std::string files = sample("utf8", "news") + " " + sample("gbk", "tea") + " " +
                      sample("utf8", "report") + " " + sample("gbk", "transit");
  ASSERT_EQ(runVelmora("summarize -n 2 " + files, &one), 0);
  ASSERT_EQ(runVelmora("summarize -n 2 -j 3 " + files, &three), 0);
  EXPECT_EQ(three, one);
  EXPECT_NE(one.find("==> " + sample("gbk", "transit") + " <=="), std::string::npos) << one;
}

// runInWorkers itself, with a work of its own. On Windows the workers are
// this test program started again (see main below).
std::string workerSetup;

// Set when the pool says this process will run tasks itself. Workers forked
// before that keep it clear; workers started as processes of their own
// never set it.
bool parentRunsTasks = false;

std::string testWork(const std::string& task) {
  if (task == "die") std::_Exit(7);
  // Only a worker crashes: when this process had to summarize a task itself
  // (no worker could be started), a crash here would end the whole test
  // run instead of failing the test that saw it.
  if (task == "crash" && !parentRunsTasks) *static_cast<volatile int*>(nullptr) = 1;
  if (task == "big") return std::string(3 << 20, 'b');  // more than a pipe holds
  if (task.compare(0, 4, "slow") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(40));
  if (task == "end-soon") {
    // Answers, then the worker dies while idle.
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      std::_Exit(0);
    }).detach();
  }
  return workerSetup + ":" + task;
}

struct Batch {
  std::vector<std::string> results;
  std::vector<std::string> notes;
};

// Runs `tasks` through runInWorkers; `pauseAfter` makes the source wait
// before the task that follows it. Work done in this process gives the same
// results as in a worker: the notes tell them apart.
Batch runBatch(const std::vector<std::string>& tasks, int jobs, int startLimit,
               const std::string& pauseAfter = std::string()) {
  workerSetup = "set";  // forked workers share it; others receive it
  WorkerPlan plan;
  plan.jobs = jobs;
  plan.setup = "set";
  plan.startLimit = startLimit;
  size_t handed = 0;
  Batch batch;
  runInWorkers(
      plan,
      [&](std::string* task) {
        if (handed == tasks.size()) return false;
        // Time for a worker that ends 30 ms after its answer to be gone,
        // with room for a loaded machine (Wine starting several processes).
        if (handed > 0 && tasks[handed - 1] == pauseAfter)
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        *task = tasks[handed++];
        return true;
      },
      testWork, [&](const std::string& result) { batch.results.push_back(result); },
      [](const std::string& task, const std::string& why) { return "lost " + task + ": " + why; },
      [&](const std::string& note) {
        if (note.find("in this process") != std::string::npos) parentRunsTasks = true;
        batch.notes.push_back(note);
      });
  workerSetup.clear();
  parentRunsTasks = false;
  return batch;
}

TEST(WorkersTest, ResultsInOrderAndDeadWorkersReplaced) {
  // Slow tasks first, so later ones finish before them; deaths in a row, more
  // than there are workers, and a crash; empty and large frames.
  const std::vector<std::string> tasks = {"slow0", "1",   "2", "die",  "4",  "die",   "die", "die",
                                          "8",     "big", "",  "slow", "12", "crash", "14"};
  for (int jobs : {1, 3}) {
    Batch batch = runBatch(tasks, jobs, -1);
    ASSERT_EQ(batch.results.size(), tasks.size()) << jobs;
    for (size_t i = 0; i < tasks.size(); i++) {
      if (tasks[i] == "die" || tasks[i] == "crash") {
        EXPECT_EQ(batch.results[i].rfind("lost " + tasks[i] + ": the worker process ", 0), 0u)
            << batch.results[i];
      } else if (tasks[i] == "big") {
        EXPECT_EQ(batch.results[i], std::string(3 << 20, 'b')) << jobs;
      } else {
        EXPECT_EQ(batch.results[i], "set:" + tasks[i]) << jobs;
      }
    }
    EXPECT_TRUE(batch.notes.empty()) << batch.notes[0];
  }
}

// Workers that cannot be replaced: the batch goes on in those still alive,
// then in this process, and nothing is lost but what died with a worker.
TEST(WorkersTest, WorkersThatCannotBeReplacedLeaveTheWorkToOthers) {
  struct Case {
    int jobs, startLimit;
    std::vector<std::string> tasks;
  };
  const Case cases[] = {
      {3, 3, {"slow", "die", "2", "3", "die", "5", "6", "die", "8", "9", "10"}},
      {2, 1, {"0", "1", "die", "3", "4"}},  // the second worker never starts
      {2, 0, {"0", "1", "2"}},              // no worker at all
  };
  for (const Case& c : cases) {
    Batch batch = runBatch(c.tasks, c.jobs, c.startLimit);
    ASSERT_EQ(batch.results.size(), c.tasks.size()) << c.jobs << "/" << c.startLimit;
    for (size_t i = 0; i < c.tasks.size(); i++) {
      const std::string& r = batch.results[i];
      EXPECT_EQ(r.rfind(c.tasks[i] == "die" ? "lost die: " : "set:" + c.tasks[i], 0), 0u) << r;
    }
    // The last worker gone, this process does the rest, and says so.
    ASSERT_FALSE(batch.notes.empty());
    EXPECT_NE(batch.notes.back().find("in this process"), std::string::npos) << batch.notes.back();
  }
}

// A worker that died while idle is found before it gets a task, and the task
// goes to its replacement instead of failing.
TEST(WorkersTest, WorkerDeadWhileIdleIsReplacedBeforeItsNextTask) {
  for (int jobs : {1, 2}) {
    Batch batch = runBatch({"end-soon", "after", "more"}, jobs, -1, "end-soon");
    ASSERT_EQ(batch.results.size(), 3u);
    EXPECT_EQ(batch.results[0], "set:end-soon");
    EXPECT_EQ(batch.results[1], "set:after");
    EXPECT_EQ(batch.results[2], "set:more");
  }
}

// Several tasks wait in a worker's pipe behind the one it is on. When it
// dies, only that one is lost; those behind it go to its replacement, and
// the results still come in task order.
TEST(WorkersTest, TasksQueuedBehindADyingTaskAreNotLost) {
  struct Case {
    int jobs;
    std::vector<std::string> tasks;
  };
  const Case cases[] = {
      {1, {"slow", "die", "2", "3", "4", "5", "6", "7", "8"}},
      {1, {"slow", "1", "crash", "3", "die", "5", "6", "die", "8", "9", "10"}},
      {2, {"slow", "slow", "die", "3", "die", "5", "6", "7", "8", "9", "10", "11", "12"}},
  };
  for (const Case& c : cases) {
    Batch batch = runBatch(c.tasks, c.jobs, -1);
    ASSERT_EQ(batch.results.size(), c.tasks.size()) << c.jobs;
    for (size_t i = 0; i < c.tasks.size(); i++) {
      const std::string& t = c.tasks[i];
      const bool dies = t == "die" || t == "crash";
      EXPECT_EQ(batch.results[i].rfind(dies ? "lost " + t + ": " : "set:" + t, 0), 0u)
          << c.jobs << " " << i << ": " << batch.results[i];
    }
    EXPECT_TRUE(batch.notes.empty()) << batch.notes[0];
  }
}

// Tasks and results larger than a pipe holds, several in flight at once:
// the parent must keep reading a worker's large result while the worker's
// next large task is still waiting to be written.
TEST(WorkersTest, LargeTasksAndResultsInFlightTogether) {
  const std::string large(300 << 10, 'x');
  const std::vector<std::string> tasks = {"big", large,       "big", large + "y",
                                          "1",   large + "z", "big", "2"};
  for (int jobs : {1, 2}) {
    Batch batch = runBatch(tasks, jobs, -1);
    ASSERT_EQ(batch.results.size(), tasks.size()) << jobs;
    for (size_t i = 0; i < tasks.size(); i++) {
      EXPECT_TRUE(batch.results[i] ==
                  (tasks[i] == "big" ? std::string(3 << 20, 'b') : "set:" + tasks[i]))
          << jobs << " " << i;
    }
  }
}

}  // namespace
}  // namespace velmora_cli

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == velmora_cli::kWorkerArgument) {
    bool ok = velmora_cli::serveAsWorker([](const std::string& setup, velmora_cli::Work* work) {
      velmora_cli::workerSetup = setup;
      *work = velmora_cli::testWork;
      return true;
    });
    return ok ? 0 : 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
