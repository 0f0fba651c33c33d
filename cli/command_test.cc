// The velmora command's own pieces (code-page conversion, JSON input,
// summary facts) and its summarize path end to end. Built natively and with
// MinGW, so under Wine it checks the Windows conversion and file code too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/system/host.h"
#include "util/utf8.h"
#if defined(_WIN32)
#include "cli/system/windows_strings.h"
#endif
#include "cli/input/line_reader.h"
#include "cli/job/encodings.h"
#include "cli/job/json.h"
#include "cli/job/report_view.h"
#include "cli/job/run_job.h"
#include "cli/options.h"
#include "cli/system/convert.h"
#include "cli/system/progress.h"
#include "tests/temp_folder.h"
#include "tests/velmora_command.h"

namespace velmora_cli {
namespace {

// UTF-8 and GBK spellings of the same text.
const char kUtf8Text[] = "\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82";  // 中文。
const char kGbkText[] = "\xD6\xD0\xCE\xC4\xA1\xA3";
const char kEmoji[] = "\xF0\x9F\x98\x80";        // U+1F600, not in GBK
const char kExtB[] = "\xF0\xA0\x80\x80";         // U+20000, not in GBK
const char kGb18030ExtB[] = "\x95\x32\x82\x36";  // U+20000 in GB18030

const char kGbkValidUtf8[] = "\xC4\xBF\xC7\xB0\xCF\xB5\xCD\xB3";  // 目前系统

// Big5 bytes of UTF-8 text, made here by the system's converter; empty when
// it has no Big5 form for every character (code page 950 lacks HKSCS).
std::string big5(const std::string& utf8) {
  std::string out;
  size_t missing = 0;
  if (!encodeCodePage(utf8, CodePage::kBig5, "", &out, &missing) || missing > 0) return "";
  return out;
}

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
      // UTF-8 that is valid GBK too is read both ways; the likelier wins.
      {"latin utf8", "Caf\xC3\xA9 cr\xC3\xA8me", Encoding::kAuto, true, "Caf\xA8\xA6 cr\xA8\xA8me",
       0, ""},  // not "Caf茅 cr猫me"
      {"cyrillic utf8", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", Encoding::kAuto, true,
       "\xA7\xB1\xA7\xE2\xA7\xDA\xA7\xD3\xA7\xD6\xA7\xE4", 0, ""},  // Привет
      {"emoji utf8", std::string("ok ") + kEmoji, Encoding::kAuto, true, "ok \xA1\xFE", 1, ""},
      // 涓滴归公 in GBK reads as UTF-8 "丵ι鹫": a Greek letter between ideographs.
      {"short gbk read as utf8", "\xE4\xB8\xB5\xCE\xB9\xE9\xB9\xAB", Encoding::kAuto, true,
       "\xE4\xB8\xB5\xCE\xB9\xE9\xB9\xAB", 0, ""},
      // Big5, given or found; 繁體中文。 has a GBK form.
      {"big5", big5("\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82"),
       Encoding::kBig5, true, "\xB7\xB1\xF3\x77\xD6\xD0\xCE\xC4\xA1\xA3", 0, ""},
      {"auto big5", big5("\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82"),
       Encoding::kAuto, true, "\xB7\xB1\xF3\x77\xD6\xD0\xCE\xC4\xA1\xA3", 0, ""},
      // U+20779, a Hong Kong character, has no GBK form: refused, not marked.
      {"big5 without gbk", big5("\xE9\xA6\x99\xF0\xA0\x9D\xB9"), Encoding::kBig5, false, "", 0,
       "1 characters of this Big5 text have no GBK form"},
      // 深水埗鴉患可傳播病毒 in Big5 is also GBK of rare characters: too close
      // to call, so auto stops and names the likelier.
      {"doubtful big5",
       big5("\xE6\xB7\xB1\xE6\xB0\xB4\xE5\x9F\x97\xE9\xB4\x89\xE6\x82\xA3\xE5\x8F\xAF"
            "\xE5\x82\xB3\xE6\x92\xAD\xE7\x97\x85\xE6\xAF\x92"),
       Encoding::kAuto, false, "", 0, "looks likelier Big5"},
  };
  for (const ToGbkCase& c : cases) {
    if (c.input.empty()) continue;  // no Big5 form here for the row's text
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
      {{"summarize", "--json", "--jsonl"}, Command::kNone, "--json and --jsonl are two output"},
      {{"summarize", "--jsonl", "--field", "article"}, Command::kSummarize, nullptr},
      {{"summarize", "--field=article"}, Command::kNone, "give --jsonl too"},
      {{"summarize", "--jsonl", "--field="}, Command::kNone, "--field needs a field name"},
      {{"segment", "-d", "/"}, Command::kSegment, nullptr},
      {{"summarize", "-d/"}, Command::kNone, "option -d applies only to 'segment'"},
      {{"summarize", "--encoding", "big5-hkscs"}, Command::kSummarize, nullptr},
      {{"summarize", "--first-line", "0"}, Command::kNone, "invalid first line '0'"},
      {{"summarize", "--fail="}, Command::kNone, "--fail needs a reason"},
      {{"segment", "--stdin-name", "a"}, Command::kNone, "applies only to 'summarize'"},
      {{"segment", "--user-dict", "a", "--user-dict=b", "--hmm"}, Command::kSegment, nullptr},
      {{"summarize", "--user-dict="}, Command::kNone, "--user-dict needs a file"},
      {{"segment", "--user-dict"}, Command::kNone, "option --user-dict needs a value"},
      {{"segment", "--no-hmm=1"}, Command::kNone, "option --no-hmm takes no value"},
      {{"--hmm", "segment"}, Command::kNone, "option --hmm before the command"},
      {{"segment", "-a", "--pos", "--offsets", "-u", "a"}, Command::kSegment, nullptr},
      {{"segment", "--search", "-ub"}, Command::kSegment, nullptr},
      {{"segment", "--all", "--search"}, Command::kNone, "--all and --search are two modes"},
      {{"summarize", "--pos"}, Command::kNone, "option --pos applies only to 'segment'"},
      {{"summarize", "-a"}, Command::kNone, "option -a applies only to 'segment'"},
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
  o = parse({"segment", "-u", "a", "--search", "--pos", "--offsets", "-ub"}, &error);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), o.userDicts);
  EXPECT_TRUE(o.cutForSearch && o.pos && o.offsets && !o.cutAll);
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
  // The JSONL text field reaches the workers too.
  o = parse({"summarize", "--jsonl", "--field", "article", "-j", "2"}, &error);
  EXPECT_EQ(std::vector<std::string>({"--jsonl", "--field=article"}), o.workerArguments);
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
  // Lines end in LF, CR LF or a lone CR: three entries each time.
  for (const char* body : {"a\t1\nb\t2\nc\n", "a\t1\r\nb\t2\r\nc", "a\t1\rb\t2\r\rc\r"}) {
    std::vector<StructText> lines;
    ASSERT_TRUE(parseStructFile("f", body, &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 3u) << body;
    EXPECT_EQ(lines[1].text, "b");
    EXPECT_EQ(lines[1].weight, 2);
    EXPECT_EQ(lines[2].text, "c");
  }
}

TEST(LineReaderTest, EveryByteInItsOwnLine) {
  velmora::TempFolder folder("velmora_lines");
  ASSERT_FALSE(folder.path().empty());
  std::filesystem::path path = folder.path() / "lines.jsonl";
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

TEST(ReadReportTest, OffsetsInCharactersWithLineBreaksCounted) {
  // A。 CR LF B。 x A。 LF LF: GBK sentences, an ASCII byte, trailing breaks.
  const std::string a = "\xB0\xA1\xA1\xA3", b = "\xB0\xA2\xA1\xA3";
  const std::string gbk = a + "\r\n" + b + "x" + a + "\n\n";
  VelmoraSentence sentences[3] = {{0, 4, 1.5, 0, 0}, {6, 10, 2.25, 1, 1}, {11, 15, 0.5, 1, 0}};
  VelmoraWord words[1] = {{"\xB0\xA1", 2, 3, 0.5}};
  VelmoraReport report = {};
  report.size = sizeof(report);
  report.path = VELMORA_PATH_SENTENCES;
  report.summaryLength = 4;
  report.textLength = static_cast<int32_t>(gbk.size());
  report.sentenceCount = 3;
  report.sentences = sentences;
  report.countWordCount = 1;
  report.countWords = words;
  ReportView r = readReport(report, gbk);
  EXPECT_FALSE(r.conclusion);
  ASSERT_EQ(r.sentences.size(), 3u);
  EXPECT_EQ(r.sentences[1].span.start, 4u);  // A, 。, CR, LF
  EXPECT_EQ(r.sentences[1].span.end, 6u);
  EXPECT_EQ(r.sentences[2].span.start, 7u);  // after the ASCII x
  EXPECT_EQ(r.sentences[1].score, 2.25);
  EXPECT_TRUE(r.sentences[2].picked);
  EXPECT_FALSE(r.sentences[2].copied);
  ASSERT_EQ(r.pieces.size(), 1u);  // only copied sentences are the summary's
  EXPECT_EQ(r.pieces[0].byteStart, 6u);
  ASSERT_EQ(r.words.size(), 1u);
  EXPECT_EQ(r.words[0].word, "\xB0\xA1");
  EXPECT_EQ(r.words[0].count, 3);
  EXPECT_TRUE(r.widest.empty());

  // The conclusion extract runs to the end, without the breaks after it.
  report = {};
  report.path = VELMORA_PATH_CONCLUSION;
  report.summaryLength = 9;
  report.extractStart = 6;
  report.extractEnd = static_cast<int32_t>(gbk.size());
  r = readReport(report, gbk);
  EXPECT_TRUE(r.conclusion);
  ASSERT_EQ(r.pieces.size(), 1u);
  EXPECT_EQ(r.pieces[0].start, 4u);
  EXPECT_EQ(r.pieces[0].end, 9u);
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
  velmora::TempFolder folder("velmora_jobs");
  ASSERT_FALSE(folder.path().empty());
  std::filesystem::path input = folder.path() / "in.jsonl";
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

// The command end to end: a table of cases, each a run of the command with
// its arguments and standard input, and what it must give: the exit status,
// lines its output and its messages must hold or lack, its exact output, or
// the output of another run. What needs a POSIX shell (signals, closed or
// full streams, memory limits, pipes that close early, file modes) stays in
// the shell checks beside this file.

namespace fs = std::filesystem;

// One run of a program: the built velmora unless `program` names another.
struct Call {
  Call(std::vector<std::string> a, std::string i = "", std::string p = "")
      : args(std::move(a)), input(std::move(i)), program(std::move(p)) {}
  std::vector<std::string> args;
  std::string input;  // a file for standard input; empty: the null device
  std::string program;
};

struct CommandCase {
  CommandCase(std::string n, Call c, int s) : name(std::move(n)), call(std::move(c)), status(s) {}
  std::string name;
  Call call;
  int status;
  std::vector<std::string> outHas, outLacks, errHas, errLacks;
  bool quiet = false;  // nothing on standard error
  bool exact = false;
  std::string outIs;
  std::vector<Call> sameAs, unlike;
  std::function<void(const CommandResult&)> check;

  CommandCase& from(const std::string& file) {
    call.input = file;
    return *this;
  }
  CommandCase& out(const std::string& pattern) {
    outHas.push_back(pattern);
    return *this;
  }
  CommandCase& noOut(const std::string& pattern) {
    outLacks.push_back(pattern);
    return *this;
  }
  CommandCase& err(const std::string& pattern) {
    errHas.push_back(pattern);
    return *this;
  }
  CommandCase& noErr(const std::string& pattern) {
    errLacks.push_back(pattern);
    return *this;
  }
  CommandCase& silent() {
    quiet = true;
    return *this;
  }
  CommandCase& outputIs(const std::string& bytes) {
    exact = true;
    outIs = bytes;
    return *this;
  }
  CommandCase& same(const Call& other) {
    sameAs.push_back(other);
    return *this;
  }
  CommandCase& differs(const Call& other) {
    unlike.push_back(other);
    return *this;
  }
  CommandCase& then(std::function<void(const CommandResult&)> more) {
    check = std::move(more);
    return *this;
  }
};

using Cases = std::vector<CommandCase>;

CommandCase& add(Cases* cases, const std::string& name, const std::vector<std::string>& args,
                 int status) {
  cases->push_back(CommandCase(name, Call(args), status));
  return cases->back();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Whether `line` matches `pattern`: its text as it is, save that a leading ^
// and a trailing $ tie it to the line's ends and each .* stands for any run.
bool lineMatches(std::string line, std::string pattern, bool dropCr) {
  if (dropCr && !line.empty() && line.back() == '\r') line.pop_back();
  bool atStart = !pattern.empty() && pattern[0] == '^';
  if (atStart) pattern.erase(0, 1);
  bool atEnd = !pattern.empty() && pattern.back() == '$';
  if (atEnd) pattern.pop_back();
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    size_t star = pattern.find(".*", start);
    pieces.push_back(pattern.substr(start, star - start));
    if (star == std::string::npos) break;
    start = star + 2;
  }
  size_t at = 0;
  for (size_t i = 0; i < pieces.size(); i++) {
    const std::string& piece = pieces[i];
    if (i + 1 == pieces.size() && atEnd) {
      return line.size() >= at + piece.size() &&
             line.compare(line.size() - piece.size(), piece.size(), piece) == 0 &&
             (!atStart || pieces.size() > 1 || line.size() == piece.size());
    }
    size_t found = i == 0 && atStart ? (line.compare(0, piece.size(), piece) == 0 ? 0 : line.npos)
                                     : line.find(piece, at);
    if (found == std::string::npos) return false;
    at = found + piece.size();
  }
  return true;
}

// How many lines of `text` match `pattern` (as grep -c counts).
size_t countMatches(const std::string& text, const std::string& pattern, bool dropCr = false) {
  size_t count = 0;
  for (const std::string& line : splitLines(text)) count += lineMatches(line, pattern, dropCr);
  return count;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string without(std::string text, const std::string& gone) {
  for (size_t at; (at = text.find(gone)) != std::string::npos;) text.erase(at, gone.size());
  return text;
}

// UTF-8 text as a JSON string, with every character beyond ASCII written as
// \u escapes or as it is.
std::string jsonString(const std::string& text, bool ascii) {
  std::string out = "\"";
  char escape[16];
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      uint32_t code = 0;
      size_t length = util::decodeUtf8(text.data() + i, text.size() - i, &code);
      if (length == 0) length = 1;
      if (!ascii) {
        out.append(text, i, length);
      } else if (code < 0x10000) {
        std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(code));
        out += escape;
      } else {
        code -= 0x10000;
        std::snprintf(escape, sizeof(escape), "\\u%04x\\u%04x",
                      static_cast<unsigned>(0xD800 + (code >> 10)),
                      static_cast<unsigned>(0xDC00 + (code & 0x3FF)));
        out += escape;
      }
      i += length;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      std::snprintf(escape, sizeof(escape), "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
    i++;
  }
  return out + "\"";
}

// Without the line breaks at its end, as $(...) reads output.
std::string chomp(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string S(const std::string& name) { return "samples/" + name; }

// GB18030 or Big5 bytes of UTF-8 text; empty when a character has no form
// there or the system has no converter for it.
std::string encoded(const std::string& utf8, CodePage page) {
  std::string out;
  size_t missing = 0;
  if (!encodeCodePage(utf8, page, "", &out, &missing) || missing > 0) return "";
  return out;
}

// GBK bytes of UTF-8 text, by the command's own converter; empty when a
// character has no GBK form.
std::string gbkOf(const std::string& utf8) {
  std::string gbk, error;
  size_t replaced = 0;
  Encoding used;
  if (!toGbk(utf8, Encoding::kUtf8, &gbk, &replaced, &used, &error) || replaced > 0) return "";
  return gbk;
}

// The files the cases read, made once for all of them, and the runs.
class CommandCases : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new velmora::TempFolder("velmora_command_cases");
    const fs::path& w = folder_->path();
    if (w.empty()) return;
    fs::create_directories(w / "runs");
    writeMixedJsonl(w / "in.jsonl");
    // Bins with the command and its libraries: one without the dictionary
    // folder, one whose dictionary is damaged, one without the keyword table.
    const fs::path built = fs::u8path(executableDirectory());
    for (const char* bin : {"bin", "damaged", "kwbin"}) {
      fs::create_directories(w / bin);
      for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
        std::string name = entry.path().filename().u8string();
        std::string ext = entry.path().extension().u8string();
        if (name == "velmora" || name == "velmora.exe" || ext == ".dll")
          fs::copy_file(entry.path(), w / bin / entry.path().filename());
      }
    }
    fs::create_directories(w / "damaged" / "system");
    writeBytes(w / "damaged" / "system" / "nlpe.dict", "not a dictionary\n");
    fs::create_directories(w / "kwbin" / "system");
    std::error_code ec;
    fs::copy_file(built / "system" / "nlpe.dict", w / "kwbin" / "system" / "nlpe.dict", ec);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  // A file's full path in the cases' folder, from a name with / between its
  // parts, spelt as the command spells paths it finds in a folder.
  static std::string W(const std::string& name) {
    return (folder_->path() / fs::u8path(name)).make_preferred().u8string();
  }
  static std::string write(const std::string& name, const std::string& bytes) {
    writeBytes(fs::u8path(W(name)), bytes);
    return W(name);
  }
  static std::string program(const std::string& bin) {
#if defined(_WIN32)
    return W(bin + "/velmora.exe");
#else
    return W(bin + "/velmora");
#endif
  }

  // 24 JSONL records of the four samples in turn, with a struct pair,
  // ASCII-escaped and not, and a broken line where id 5 would be.
  static void writeMixedJsonl(const fs::path& path) {
    std::string lines;
    const char* docs[] = {"news", "tea", "report", "transit"};
    for (int i = 0; i < 24; i++) {
      if (i == 5) {
        lines += "{\"id\":5,\"text\":\n";
        continue;
      }
      bool ascii = i % 2 == 0;
      lines += "{\"id\": " + std::to_string(i) + ", \"text\": " +
               jsonString(readBytes(S(std::string("utf8/") + docs[i % 4] + ".txt")), ascii) +
               ", \"struct\": [[" + jsonString("\xE5\x85\xAC\xE4\xBA\xA4", ascii) + ", 3]]}\n";
    }
    writeBytes(path, lines);
  }

  CommandResult run(const Call& call) {
    std::string key = call.program + "\n" + call.input;
    for (const std::string& arg : call.args) key += "\n" + arg;
    auto known = runs_.find(key);
    if (known != runs_.end()) return known->second;
    CommandResult result =
        runProgram(call.program.empty() ? programBeside("velmora") : call.program, call.args,
                   call.input, folder_->path() / "runs");
    runs_[key] = result;
    return result;
  }

  void check(const Cases& cases) {
    ASSERT_FALSE(folder_->path().empty());
    for (const CommandCase& c : cases) {
      SCOPED_TRACE(c.name);
      CommandResult r = run(c.call);
      EXPECT_EQ(r.status, c.status) << "stderr: " << r.err;
      for (const std::string& p : c.outHas)
        EXPECT_GT(countMatches(r.out, p), 0u)
            << "output lacks " << p << ": " << r.out.substr(0, 600);
      for (const std::string& p : c.outLacks)
        EXPECT_EQ(countMatches(r.out, p), 0u) << "output holds " << p;
      for (const std::string& p : c.errHas)
        EXPECT_GT(countMatches(r.err, p, true), 0u) << "stderr lacks " << p << ": " << r.err;
      for (const std::string& p : c.errLacks)
        EXPECT_EQ(countMatches(r.err, p, true), 0u) << "stderr holds " << p << ": " << r.err;
      if (c.quiet) {
        EXPECT_EQ(r.err, "");
      }
      if (c.exact) {
        EXPECT_EQ(r.out, c.outIs);
      }
      for (const Call& other : c.sameAs) EXPECT_EQ(r.out, run(other).out);
      for (const Call& other : c.unlike) EXPECT_NE(r.out, run(other).out);
      if (c.check) c.check(r);
    }
  }

  static velmora::TempFolder* folder_;
  std::map<std::string, CommandResult> runs_;
};

velmora::TempFolder* CommandCases::folder_ = nullptr;

const char* const kDocs[] = {"news", "tea", "report", "transit"};

// The same document in UTF-8, GBK, on standard input and as "-" gives one
// summary; the conclusion section, percentages, output encodings.
TEST_F(CommandCases, SummarizeOneDocument) {
  Cases cases;
  for (const char* doc : kDocs) {
    const std::string utf8 = S("utf8/") + doc + ".txt", gbk = S("gbk/") + doc + ".txt";
    const Call plain{{"summarize", utf8}};
    add(&cases, doc + std::string(" utf8"), {"summarize", utf8}, 0)
        .then([](const CommandResult& r) { EXPECT_FALSE(r.out.empty()); });
    add(&cases, doc + std::string(" gbk"), {"summarize", gbk}, 0).same(plain);
    add(&cases, doc + std::string(" stdin"), {"summarize"}, 0).from(gbk).same(plain);
    add(&cases, doc + std::string(" dash"), {"summarize", "-"}, 0).from(utf8).same(plain);
  }
  // The conclusion section is the whole summary, and --json says so.
  std::string news = readBytes(S("utf8/news.txt"));
  std::string conclusion = news.substr(news.rfind('\n', news.size() - 2) + 1);
  add(&cases, "news", {"summarize", "-n", "2", S("utf8/news.txt")}, 0).outputIs(conclusion);
  add(&cases, "news json", {"summarize", "--json", S("gbk/news.txt")}, 0)
      .out("\"conclusion\":true")
      .out("\"bytes\":134,");
  // The report has 30 sentences, so 10% is 3 of them.
  add(&cases, "report percent", {"summarize", "--json", "-p", "10", S("utf8/report.txt")}, 0)
      .out("\"conclusion\":false,\"sentences\":3");
  add(&cases, "report sentences", {"summarize", "--json", "-n", "7", S("utf8/report.txt")}, 0)
      .out("\"sentences\":7");
  add(&cases, "gbk output", {"summarize", "--output-encoding", "gbk", S("utf8/news.txt")}, 0)
      .outputIs(gbkOf(conclusion));
  if (encodingAvailable(Encoding::kGb18030)) {
    add(&cases, "gb18030 output", {"summarize", "--output-encoding", "gb18030", S("utf8/news.txt")},
        0)
        .outputIs(encoded(conclusion, CodePage::kGb18030));
  }
  // Characters GBK lacks are replaced visibly and counted.
  std::string tea300 = readBytes(S("utf8/tea.txt")).substr(0, 300);
  while (!tea300.empty() && tea300.back() == '\n') tea300.pop_back();
  add(&cases, "emoji",
      {"summarize", "--json", write("emoji.txt", tea300 + kEmoji + kExtB + "\xE3\x80\x82\n")}, 0)
      .err("2 characters that GBK cannot hold were replaced")
      .out("\"replaced\":2");
  // An empty summary says why in the library's words, with what gives a
  // summary, in its JSON object too.
  add(&cases, "capacity too small", {"summarize", "--capacity", "10", S("utf8/tea.txt")}, 0)
      .err(
          "empty summary: its first sentence, or its conclusion section, does not fit the "
          "output's capacity (capacity 10; the whole summary needs ")
      .err("; give a larger --capacity");
  add(&cases, "percent rounds down", {"summarize", "-p", "1", S("utf8/tea.txt")}, 0)
      .err("of the document's sentences rounds down to none (1 percent); give a larger -p, or -n");
  const std::string note =
      "\"note\":\"empty summary: its first sentence, or its conclusion section, does not fit the "
      "output's capacity (capacity 10; the whole summary needs ";
  const std::string capacityHint = "\"empty_reason\":\"capacity\",\"hint\":{\"capacity\":";
  add(&cases, "capacity note json", {"summarize", "--capacity", "10", "--json", S("utf8/tea.txt")},
      0)
      .out(note)
      .out(capacityHint)
      .noOut("give a larger");
  add(&cases, "capacity note jsonl", {"summarize", "--capacity", "10", "--jsonl", W("in.jsonl")}, 1)
      .out(note)
      .out(capacityHint);
  const std::string noStop = write("no-stop.txt", "今天天气很好，明天下雨\n");
  const std::string shortSentences = write("short.txt", "今天天气很好。明天下雨。\n");
  add(&cases, "few full stops", {"summarize", noStop}, 0)
      .err("empty summary: no full stop occurs twice in the text")
      .err("; try --mode reader");
  add(&cases, "few full stops json", {"summarize", "--json", noStop}, 0)
      .out("\"note\":\"empty summary: no full stop occurs twice")
      .out("\"empty_reason\":\"few_full_stops\",\"hint\":{\"mode\":\"reader\"}")
      .silent();
  add(&cases, "no sentence", {"summarize", shortSentences}, 0)
      .err("empty summary: no conclusion section, and no sentence of 41 to 1023 GBK bytes")
      .err("; try --mode reader");
  add(&cases, "no sentence json", {"summarize", "--json", shortSentences}, 0)
      .out("\"empty_reason\":\"no_sentence\",\"hint\":{\"mode\":\"reader\"}");
  // The reader mode cuts at every end mark and line break: its sentences are
  // the summary, the report and what --highlight marks, in worker processes
  // too.
  add(&cases, "reader mode", {"summarize", "--mode", "reader", shortSentences}, 0)
      .outputIs("今天天气很好。明天下雨。\n")
      .silent();
  add(&cases, "reader mode line", {"summarize", "--mode=reader", noStop}, 0)
      .outputIs("今天天气很好，明天下雨\n");
  add(&cases, "reader explain",
      {"summarize", "--mode", "reader", "-n", "1", "--json", "--explain", shortSentences}, 0)
      .out("\"path\":\"reader\",\"sentences\":[{\"start\":0,\"end\":7,")
      .out("},{\"start\":7,\"end\":12,");
  add(&cases, "reader highlight", {"summarize", "--mode", "reader", "--highlight", shortSentences},
      0)
      .outputIs("[[今天天气很好。]][[明天下雨。]]\n");
  add(&cases, "reader jobs", {"summarize", "--mode", "reader", "--jsonl", "-j", "3", W("in.jsonl")},
      1)
      .same(Call{{"summarize", "--mode", "reader", "--jsonl", W("in.jsonl")}})
      .differs(Call{{"summarize", "--jsonl", W("in.jsonl")}});
  add(&cases, "unknown mode", {"summarize", "--mode", "fast", shortSentences}, 2)
      .err("invalid mode 'fast': give exact or reader");
  // The summary buffer is no larger than the document: a huge --capacity
  // changes nothing.
  add(&cases, "huge capacity", {"summarize", "--capacity", "1073741824", S("utf8/report.txt")}, 0)
      .same(Call{{"summarize", S("utf8/report.txt")}});
  check(cases);
}

// Folders, missing files, files that are no text; headers per document and
// failures reported in place, the same bytes from worker processes.
TEST_F(CommandCases, SummarizeBatches) {
  write("dir/a.txt", readBytes(S("utf8/tea.txt")));
  write("dir/sub/b.TXT", readBytes(S("gbk/report.txt")));
  write("dir/ignored.tsv", readBytes(S("utf8/transit.struct.tsv")));
  write("dir/c.txt", std::string("x\0y", 3));
  fs::create_directories(fs::u8path(W("empty")));
  Cases cases;
  add(&cases, "batch", {"summarize", W("dir"), W("missing.txt"), S("utf8/news.txt")}, 1)
      .out("==> " + W("dir/a.txt") + " <==")
      .out("==> " + W("dir/sub/b.TXT") + " <==")
      .out("==> " + S("utf8/news.txt") + " <==")
      .err("c.txt: not a text file (NUL byte at offset 1")
      .err("missing.txt: no such file or directory")
      .noOut("ignored");
  add(&cases, "batch json", {"summarize", "--json", W("dir")}, 1)
      .out("\"error\":\"not a text file")
      .then([](const CommandResult& r) { EXPECT_EQ(splitLines(r.out).size(), 3u) << r.out; });
  add(&cases, "empty dir", {"summarize", W("empty")}, 1).err("holds no *.txt files");
  add(&cases, "files 3 jobs", {"summarize", "-j", "3", W("dir"), S("utf8"), S("gbk")}, 1)
      .same(Call{{"summarize", W("dir"), S("utf8"), S("gbk")}});
  // Input that is no text, or not in the encoding given.
  // The encodings named are those the system can read (Wine has no GB18030).
  const bool gb18030 = encodingAvailable(Encoding::kGb18030);
  add(&cases, "not gbk", {"summarize", write("binary.txt", "\xFF\xFE\xFD")}, 1)
      .err(std::string("not valid UTF-8 (bad byte at offset 0), nor GBK or ") +
           (gb18030 ? "GB18030 or " : "") +
           "Big5: repair it, or give its encoding with --encoding gbk or " +
           (gb18030 ? "--encoding gb18030 or " : "") + "--encoding big5");
  add(&cases, "not utf8", {"summarize", "--encoding", "utf-8", S("gbk/tea.txt")}, 1)
      .err("not valid UTF-8 (bad byte at offset");
  // A bad byte late in a UTF-8 file is named as UTF-8, at its offset.
  std::string report = readBytes(S("utf8/report.txt"));
  add(&cases, "late bad byte", {"summarize", write("late.txt", report + "\xFF")}, 1)
      .err("not valid UTF-8 (bad byte at offset " + std::to_string(report.size()) + "), nor GBK");
#if !defined(_WIN32)
  // JSON output is UTF-8 even for a file name that is not (a POSIX file
  // system's names are bytes).
  std::string badName = W("bad\xFFname.txt");
  fs::copy_file(S("utf8/tea.txt"), badName);
  add(&cases, "bad file name", {"summarize", "--json", badName}, 0)
      .out("bad\xEF\xBF\xBDname.txt")
      .then([](const CommandResult& r) {
        size_t bad = 0;
        EXPECT_TRUE(isUtf8(r.out.data(), r.out.size(), &bad)) << bad;
      });
  // A loop of symbolic links is not a missing file.
  fs::create_symlink(W("loop.txt"), W("loop.txt"));
  fs::create_directories(W("loopdir"));
  fs::create_symlink(W("loop.txt"), W("loopdir/in.txt"));
  add(&cases, "symlink loop", {"summarize", W("loop.txt")}, 1)
      .err("loop.txt: a loop of symbolic links");
  add(&cases, "symlink loop in a folder", {"summarize", W("loopdir")}, 1)
      .err("in.txt: a loop of symbolic links");
#endif
  check(cases);
}

// JSONL: input order, ids and failures kept with worker processes; hostile
// records; blocks of a file piped in under its name.
TEST_F(CommandCases, SummarizeJsonl) {
  const std::string in = W("in.jsonl");
  Cases cases;
  add(&cases, "jsonl 2 jobs", {"summarize", "--jsonl", "--jobs", "2"}, 1)
      .from(in)
      .same(Call{{"summarize", "--jsonl"}, in})
      .out("^{\"id\":null,\"source\":\"-:6\",\"error\":\"invalid JSON")
      .err("-:6: invalid JSON")
      .then([](const CommandResult& r) {
        std::string ids;
        for (const std::string& line : splitLines(r.out)) {
          JsonValue v;
          std::string error;
          ASSERT_TRUE(parseJson(line, &v, &error)) << line;
          const JsonValue* id = v.find("id");
          ids += (id->type == JsonValue::kNull ? "null" : id->text) + " ";
        }
        EXPECT_EQ(ids, "0 1 2 3 4 null 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 ");
      });
  add(&cases, "jsonl 1", {"summarize", "--jsonl"}, 1).from(in);
  // A block piped in under its file's name and first line number gives the
  // lines the whole file gives.
  std::vector<std::string> lines = splitLines(readBytes(fs::u8path(in)));
  std::string head, tail;
  for (size_t i = 0; i < lines.size(); i++) (i < 4 ? head : tail) += lines[i] + "\n";
  const std::string headFile = write("head.jsonl", head), tailFile = write("tail.jsonl", tail);
  std::string source = "\"source\":";
  writeJsonString(in + ":6", &source);
  add(&cases, "jsonl whole", {"summarize", "--jsonl", in}, 1)
      .out(source)
      .then([&](const CommandResult& whole) {
        CommandResult first = run(Call{{"summarize", "--jsonl", "--stdin-name", in}, headFile});
        CommandResult rest =
            run(Call{{"summarize", "--jsonl", "--stdin-name", in, "--first-line", "5"}, tailFile});
        EXPECT_EQ(first.out + rest.out, whole.out);
        EXPECT_NE((first.out + rest.out).find(source), std::string::npos) << rest.out;
      });
  // --fail gives every record its error line.
  add(&cases, "jsonl fail", {"summarize", "--jsonl", "--fail", "worker lost", "--first-line", "3"},
      1)
      .from(in)
      .out("^{\"id\":0,\"source\":\"-:3\",\"error\":\"worker lost\"")
      .out("^{\"id\":null,\"source\":\"-:8\",\"error\":\"worker lost\"")
      .then([](const CommandResult& r) {
        EXPECT_EQ(countMatches(r.out, "\"error\":\"worker lost\""), 24u) << r.out;
      });

  // A raw NUL byte stays in its line; a byte-order mark before the first
  // line, duplicate keys (the last counts), \u0000 in the text, no final
  // line break.
  static const char kHostile[] =
      "\xEF\xBB\xBF{\"id\":1,\"text\":\"\xE7\x94\xB2\xE3\x80\x82\"}\n"
      "{\"id\":2,\"text\":\"a\0b\"}\n"
      "{\"id\":3,\"id\":33,\"text\":\"x\",\"text\":\"\xE7\x94\xB2\"}\n"
      "{\"id\":4,\"text\":\"a\\u0000b\"}\n"
      "{\"id\":5,\"text\":\"\xE7\x94\xB2\",\"struct\":[[\"\xF0\x9F\x98\x80\",1]]}";
  const std::string hostile = write("hostile.jsonl", std::string(kHostile, sizeof(kHostile) - 1));
  std::string nulSource = "\"source\":";
  writeJsonString(hostile + ":2", &nulSource);
  add(&cases, "hostile jsonl", {"summarize", "--jsonl", hostile}, 1)
      .out(nulSource + ",\"error\":\"invalid JSON")
      .err("hostile.jsonl:4: \"text\" holds a NUL character (\\u0000) at byte 1")
      .err("hostile.jsonl:5: 1 characters of its structured data that GBK cannot hold")
      .then([](const CommandResult& r) {
        std::string ids;
        for (const std::string& line : splitLines(r.out)) {
          JsonValue v;
          std::string error;
          ASSERT_TRUE(parseJson(line, &v, &error)) << line;
          ids += (v.find("id")->type == JsonValue::kNull ? "null" : v.find("id")->text) + " ";
        }
        EXPECT_EQ(ids, "1 null 33 4 5 ");
      });
  // A byte-order mark on a later line (marked shards joined) is skipped too;
  // --field names the text field; --jsonl on a folder reads its *.jsonl shards.
  const std::string shard = "\xEF\xBB\xBF{\"id\":1,\"article\":\"\xE7\x94\xB2\xE3\x80\x82\"}\n";
  write("shard.jsonl", shard);
  write("joined.jsonl", shard + shard);
  write("shards/a.jsonl", shard);
  write("shards/more/b.jsonl", shard + shard);
  write("shards/not-a-shard.txt", readBytes(S("utf8/tea.txt")));
  const std::string summaries = "^{\"id\":1,\"summary\":";
  add(&cases, "bom on a later line",
      {"summarize", "--jsonl", "--field", "article", W("joined.jsonl")}, 0)
      .then(
          [&](const CommandResult& r) { EXPECT_EQ(countMatches(r.out, summaries), 2u) << r.out; });
  add(&cases, "field missing", {"summarize", "--jsonl", W("shard.jsonl")}, 1)
      .out("\"error\":\"no \\\"text\\\" string\"");
  add(&cases, "jsonl folder", {"summarize", "--jsonl", "--field", "article", W("shards")}, 0)
      .then(
          [&](const CommandResult& r) { EXPECT_EQ(countMatches(r.out, summaries), 3u) << r.out; });
  check(cases);
}

// Struct weights and files, encodings guessed and given, Big5.
TEST_F(CommandCases, StructuredDataAndEncodings) {
  const std::string tea = S("utf8/tea.txt"), transit = S("utf8/transit.txt");
  const std::string gongjiao = "\xE5\x85\xAC\xE4\xBA\xA4";  // 公交
  Cases cases;
  add(&cases, "struct",
      {"summarize", "-n", "2", "--struct", "\xE6\x99\xBA\xE6\x85\xA7" + gongjiao + ":4",
       "--struct-file", S("utf8/transit.struct.tsv"), transit},
      0);
  add(&cases, "bad struct file",
      {"summarize", "--struct-file", write("bad.tsv", "x\tnot-a-number\n"), tea}, 2)
      .err("bad.tsv:1: invalid weight");
  // One parser for --struct and struct files.
  int n = 0;
  for (const char* weight : {"+3", "3.0", "99999999999", " 3", ""}) {
    const std::string why = std::string("invalid weight '") + weight + "'";
    add(&cases, "struct weight '" + std::string(weight) + "'",
        {"summarize", "--struct", gongjiao + ":" + weight, tea}, 2)
        .err(why);
    const std::string file =
        write("w" + std::to_string(n++) + ".tsv", gongjiao + "\t" + weight + "\n");
    add(&cases, "struct file weight '" + std::string(weight) + "'",
        {"summarize", "--struct-file", file, tea}, 2)
        .err(why);
  }
  add(&cases, "struct text with colon", {"summarize", "--struct", "http://example.org", tea}, 0);
  add(&cases, "struct replaced", {"summarize", "--struct", kEmoji + gongjiao + ":2", tea}, 0)
      .err("^velmora: --struct: 1 characters that GBK cannot hold were replaced");
  // A GBK struct file is read as GBK, even when its words are well-formed
  // UTF-8 (同时 in GBK is "ͬʱ"): the same summary as from the UTF-8 file.
  const std::string tongshi = "\xE5\x90\x8C\xE6\x97\xB6";
  const std::string utf8Tsv = write("s-utf8.tsv", tongshi + "\t9\n");
  add(&cases, "struct gbk",
      {"summarize", "-n", "1", "--struct-file", write("s-gbk.tsv", "\xCD\xAC\xCA\xB1\t9\n"),
       transit},
      0)
      .silent()
      .same(Call{{"summarize", "-n", "1", "--struct-file", utf8Tsv, transit}});
  // A struct file with CR-only line ends is read as lines.
  add(&cases, "struct cr",
      {"summarize", "-n", "1", "--struct-file", write("s-cr.tsv", "x\t1\r" + tongshi + "\t9\r"),
       transit},
      0)
      .same(Call{{"summarize", "-n", "1", "--struct-file",
                  write("s-lf.tsv", "x\t1\n" + tongshi + "\t9\n"), transit}});
  // --encoding auto never turns UTF-8 into mojibake (Latin, Cyrillic,
  // emoji), in documents, segment and struct files.
  const std::string teaText = readBytes(tea);
  const std::string comma = "\xEF\xBC\x8C";  // ，
  n = 0;
  for (const std::string& text : {std::string("Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                              "e"),
                                  std::string("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
                                              "\xD0\xBC\xD0\xB8\xD1\x80"),
                                  std::string("emoji ") + kEmoji + " ok"}) {
    const std::string id = std::to_string(n++);
    add(&cases, "auto segment " + text, {"segment", write("auto" + id + ".txt", text + "\n")}, 0)
        .then([text](const CommandResult& r) {
          EXPECT_EQ(chomp(without(r.out, " ")), without(text, " "));
        });
    // The first ， of each line gets the text after it.
    std::string mixed;
    for (const std::string& line : splitLines(teaText)) {
      size_t at = line.find(comma);
      mixed +=
          (at == std::string::npos ? line
                                   : line.substr(0, at + 3) + text + comma + line.substr(at + 3)) +
          "\n";
    }
    add(&cases, "auto summarize " + text,
        {"summarize", "-n", "20", write("auto-doc" + id + ".txt", mixed)}, 0)
        .out(comma + text.substr(0, text.find(' ')) + " ");
    add(&cases, "auto struct " + text,
        {"summarize", "--struct-file", write("auto" + id + ".tsv", text + "\t5\n"), tea}, 0)
        .noErr("\xE8\x8C\x85")   // 茅
        .noErr("\xC3\x90")       // Ð
        .noErr("\xE5\x86\x92");  // 冒
  }
  // Short GBK (涓滴归公) still reads as GBK.
  add(&cases, "short gbk",
      {"segment", write("short-gbk.txt", "\xE4\xB8\xB5\xCE\xB9\xE9\xB9\xAB\n")}, 0)
      .then([](const CommandResult& r) {
        EXPECT_EQ(chomp(without(r.out, " ")), "\xE6\xB6\x93\xE6\xBB\xB4\xE5\xBD\x92\xE5\x85\xAC");
      });
  // A Big5 character GBK lacks is refused, not replaced; text too short to
  // tell from GBK stops with the likely encoding named. Where the system has
  // Big5 forms for them.
  std::string hkscs = big5("\xE9\xA6\x99\xE6\xB8\xAF\xF0\xA0\x9D\xB9\xE3\x80\x82\n");
  if (!hkscs.empty()) {
    add(&cases, "big5 without gbk form",
        {"summarize", "--encoding", "big5", write("hkscs.big5", hkscs)}, 1)
        .err("have no GBK form");
  }
  std::string doubt = big5(
      "\xE6\xB7\xB1\xE6\xB0\xB4\xE5\x9F\x97\xE9\xB4\x89\xE6\x82\xA3\xE5\x8F\xAF"
      "\xE5\x82\xB3\xE6\x92\xAD\xE7\x97\x85\xE6\xAF\x92\n");
  if (!doubt.empty()) {
    add(&cases, "big5 doubt", {"summarize", write("doubt.big5", doubt)}, 1)
        .err("likelier Big5.*give --encoding big5");
  }
  check(cases);
}

// Usage errors, help, version, and the dictionary folder beside the command.
TEST_F(CommandCases, CommandLineAndDictionary) {
  Cases cases;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"summarize", "-n", "0"},
           {"summarize", "-n", "21"},
           {"summarize", "-p", "101"},
           {"summarize", "--capacity", "x"},
           {"summarize", "--encoding", "latin1"},
           {"summarize", "--jobs", "-1"},
           {"summarize", "--frob"},
           {"frob"},
           {"segment", "--json"},
           {"summarize", "--json", "--output-encoding", "gbk"},
           {"summarize", "-n"},
           {"summarize", "--json", "--jsonl"},
           {"summarize", "--field", "article"},
           {"summarize", "--jsonl", "--field="},
           {"segment", "--field", "text"},
           {"summarize", "-d", "/"},
           {"keywords", "-k", "0"},
           {"keywords", "-k", "101"},
           {"keywords", "-n", "3"},
           {"summarize", "-k", "3"},
           {"keywords", "--explain", "--json"},
           {"summarize", "--textrank"},
           {"summarize", "--allow-pos", "n"},
       }) {
    std::string name = "usage:";
    for (const std::string& arg : args) name += " " + arg;
    args.push_back(S("utf8/tea.txt"));
    add(&cases, name, args, 2).err("velmora: ");
  }
  add(&cases, "no args", {}, 2);
  add(&cases, "help", {"summarize", "--help"}, 0).out("--sentences");
  add(&cases, "keywords help", {"keywords", "--help"}, 0).out("--keywords");
  auto version = [](const CommandResult& r) {
    ASSERT_GT(r.out.size(), 8u);
    EXPECT_EQ(r.out.substr(0, 8), "velmora ");
    EXPECT_TRUE(r.out[8] >= '0' && r.out[8] <= '9') << r.out;
  };
  add(&cases, "version", {"--version"}, 0).then(version);
  add(&cases, "-V", {"-V"}, 0).then(version);

  // The dictionary folder beside the executable: missing, then damaged.
  const std::string tea = S("utf8/tea.txt");
  Call missing{{"summarize", tea}, "", program("bin")};
  cases.push_back(CommandCase("no dictionary", missing, 3));
  cases.back().err("dictionary folder not found: " + W("bin/system"));
  if (fs::exists(fs::u8path(programBeside("velmora")).parent_path() / "system" / "nlpe.dict")) {
    cases.push_back(
        CommandCase("damaged dictionary", Call{{"summarize", tea}, "", program("damaged")}, 3));
    cases.back().err("could not load its dictionary from " + W("damaged/system"));
    cases.push_back(CommandCase("damaged dictionary segment",
                                Call{{"segment", tea}, "", program("damaged")}, 3));
  }
  check(cases);
}

// The report's view: --explain lists every scored sentence, the offsets of
// the picked ones hold the summary, and plain output can show them in place.
TEST_F(CommandCases, ReportView) {
  Cases cases;
  for (const char* doc : {"tea", "report", "news"}) {
    const std::string gbk = S("gbk/") + doc + ".txt";
    const std::string text = readBytes(S("utf8/") + doc + ".txt");
    const Call plain{{"summarize", "-n", "3", gbk}};
    add(&cases, doc + std::string(" plain"), plain.args, 0);
    add(&cases, doc + std::string(" explain"), {"summarize", "--json", "--explain", "-n", "3", gbk},
        0)
        .then([text](const CommandResult& r) {
          JsonValue v;
          std::string error;
          ASSERT_TRUE(parseJson(r.out, &v, &error)) << error;
          for (const char* key : {"offsets", "summary", "conclusion", "path", "sentences"})
            ASSERT_NE(v.find(key), nullptr) << key;
          std::vector<std::string> chars;  // the document, a character each
          for (size_t i = 0; i < text.size();) {
            uint32_t code = 0;
            size_t length = util::decodeUtf8(text.data() + i, text.size() - i, &code);
            ASSERT_GT(length, 0u);
            chars.push_back(text.substr(i, length));
            i += length;
          }
          std::string pieces;
          for (const JsonValue& span : v.find("offsets")->items) {
            size_t a = std::stoul(span.items[0].text), b = std::stoul(span.items[1].text);
            ASSERT_LE(b, chars.size());
            for (size_t i = a; i < b; i++) pieces += chars[i];
          }
          EXPECT_EQ(without(without(pieces, "\r"), "\n"), v.find("summary")->text);
          bool conclusion = v.find("conclusion")->boolean;
          EXPECT_EQ(v.find("path")->text, conclusion ? "conclusion" : "sentences");
          std::vector<std::string> copied, offsets;
          for (const JsonValue& s : v.find("sentences")->items) {
            if (s.find("copied")->boolean)
              copied.push_back(s.find("start")->text + "," + s.find("end")->text);
            EXPECT_NE(s.find("score")->text.find_first_of(".eE"), std::string::npos)
                << s.find("score")->text;  // a float
          }
          for (const JsonValue& span : v.find("offsets")->items)
            offsets.push_back(span.items[0].text + "," + span.items[1].text);
          if (!conclusion) {
            EXPECT_EQ(copied, offsets);
            const JsonValue* words = v.find("words");
            ASSERT_TRUE(words != nullptr && !words->items.empty());
            for (const char* key : {"word", "count", "spread"})
              EXPECT_NE(words->items[0].find(key), nullptr) << key;
          }
        });
    add(&cases, doc + std::string(" highlight"), {"summarize", "--highlight", "-n", "3", gbk}, 0)
        .then([text](const CommandResult& r) {
          EXPECT_EQ(without(without(r.out, "[["), "]]"), text);
        });
    add(&cases, doc + std::string(" sentence lines"),
        {"summarize", "--sentence-lines", "-n", "3", gbk}, 0)
        .then([this, plain](const CommandResult& r) {
          EXPECT_EQ(without(r.out, "\n"), without(run(plain).out, "\n"));
        });
  }
  add(&cases, "explain needs json", {"summarize", "--explain", S("utf8/tea.txt")}, 2)
      .err("give --json or --jsonl");
  add(&cases, "highlight is plain", {"summarize", "--highlight", "--json", S("utf8/tea.txt")}, 2);
  add(&cases, "color", {"summarize", "--color", "-n", "2", S("utf8/tea.txt")}, 0).out("\x1b[1;32m");
  add(&cases, "report sentence lines",
      {"summarize", "--sentence-lines", "-n", "3", S("utf8/report.txt")}, 0)
      .then([](const CommandResult& r) { EXPECT_EQ(splitLines(r.out).size(), 3u) << r.out; });
  check(cases);
}

// segment: words separated by spaces, one output line per input line, the
// line format of nlpe-cut.
TEST_F(CommandCases, Segment) {
  const std::string tea = readBytes(S("utf8/tea.txt"));
  Cases cases;
  add(&cases, "segment", {"segment", S("gbk/tea.txt")}, 0)
      .out("\xE3\x80\x82")
      .then([tea](const CommandResult& r) {
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'),
                  std::count(tea.begin(), tea.end(), '\n'));
        EXPECT_EQ(without(r.out, " "), tea);  // no text lost
      });
  // Blank words kept, a character GBK lacks passed through; -d sets the
  // delimiter.
  const std::string seg =
      write("seg.txt", std::string("Caf\xC3\xA9 ") + kEmoji +
                           "\xE5\xA5\xBD\xE7\x9A\x84  \xE5\xA4\xA9\xE6\xB0\x94\xE3\x80\x82\n\n"
                           "\xE6\x88\x91\xE4\xBB\xAC \xE5\x8E\xBB\r\nend");
  CommandCase& format = add(&cases, "segment format", {"segment", seg}, 0);
  if (fs::exists(fs::u8path(programBeside("nlpe-cut")))) {
#if defined(_WIN32)
    // nlpe-cut writes in text mode there: its lines end in CR LF.
    format.then([this, seg](const CommandResult& r) {
      EXPECT_EQ(r.out, without(run(Call({seg}, "", programBeside("nlpe-cut"))).out, "\r"));
    });
#else
    format.same(Call({seg}, "", programBeside("nlpe-cut")));
#endif
  }
  add(&cases, "segment -d", {"segment", "-d", "/", seg}, 0)
      .out(std::string("/") + kEmoji +
           "/\xE5\xA5\xBD/\xE7\x9A\x84/ / /\xE5\xA4\xA9\xE6\xB0\x94/\xE3\x80\x82$")
      .out("^\xE6\x88\x91\xE4\xBB\xAC/ /\xE5\x8E\xBB$");
  // jieba's modes, tags and places in characters (the emoji counts one).
  const std::string wo = "\xE6\x88\x91", laidao = "\xE6\x9D\xA5\xE5\x88\xB0",
                    beijing = "\xE5\x8C\x97\xE4\xBA\xAC", qinghua = "\xE6\xB8\x85\xE5\x8D\x8E",
                    huada = "\xE5\x8D\x8E\xE5\xA4\xA7", daxue = "\xE5\xA4\xA7\xE5\xAD\xA6",
                    tianan = "\xE5\xA4\xA9\xE5\xAE\x89", men = "\xE9\x97\xA8";
  const std::string university = qinghua + daxue;
  const std::string line = wo + laidao + beijing + university + " " + kEmoji + tianan + men + "\n";
  const std::string modes = write("modes.txt", line);  // 我来到北京清华大学 😀天安门
  auto words = [](std::vector<std::string> list) {
    std::string out;
    for (const std::string& w : list) out += (out.empty() ? "" : " ") + w;
    return out + "\n";
  };
  add(&cases, "segment --all", {"segment", "--all", modes}, 0)
      .outputIs(words({wo, laidao, beijing, qinghua, university, huada, daxue, " ", kEmoji, tianan,
                       tianan + men}));
  add(&cases, "segment -a", {"segment", "-a", modes}, 0).same(Call({"segment", "--all", modes}));
  add(&cases, "segment --search", {"segment", "--search", modes}, 0)
      .outputIs(words({wo, laidao, beijing, qinghua, huada, daxue, university, " ", kEmoji, tianan,
                       tianan + men}));
  add(&cases, "segment --pos --offsets", {"segment", "--pos", "--offsets", modes}, 0)
      .outputIs(
          words({wo + "/r[0:1]", laidao + "/v[1:3]", beijing + "/ns[3:5]", university + "/nt[5:9]",
                 " /x[9:10]", kEmoji + std::string("/x[10:11]"), tianan + men + "/ns[11:14]"}));
  // Through GBK: from GBK input the same words and places; to GBK output the
  // emoji becomes the geta mark, still one character.
  const std::string plain = wo + laidao + beijing + university + " " + tianan + men + "\n";
  const Call searchTagged({"segment", "--offsets", "--pos", "--search", write("plain.txt", plain)});
  add(&cases, "segment --search --pos --offsets, GBK input",
      {"segment", "--offsets", "--pos", "--search", write("plain-gbk.txt", gbkOf(plain))}, 0)
      .same(searchTagged)
      .out(" " + university + "/nt[5:9]  /x[9:10] " + tianan + "/nz[10:12] " + tianan + men +
           "/ns[10:13]$");
  add(&cases, "segment --pos --offsets, GBK output",
      {"segment", "--pos", "--offsets", "--output-encoding", "gbk", modes}, 0)
      .out(gbkOf(" /x[9:10] \xE3\x80\x93/x[10:11] " + tianan + men + "/ns[11:14]$"))
      .err("1 characters that GBK cannot hold");
  check(cases);
}

// --user-dict and --hmm on the command, also in worker processes.
TEST_F(CommandCases, UserDictionaryAndHmm) {
  // A word no dictionary has (UTF-8, as jieba users write it), a bad line,
  // and a word that is fine; line numbers count the blank line.
  const std::string xin = "\xE9\x91\xAB\xE6\xB7\xBC\xE5\x9E\x9A";  // 鑫淼垚
  const std::string dict =
      write("user.dict", xin + " 5 nz\n\nabc 3\n\xE8\x8C\xB6\xE5\x8F\xB6 1.5\n");
  const std::string text = write("text", xin + "\xE7\xA7\x91\xE6\x8A\x80\n");
  const std::string hmm =
      write("hmm",
            "\xE4\xBB\x96\xE6\x9D\xA5\xE5\x88\xB0\xE4\xBA\x86\xE7\xBD\x91\xE6\x98\x93"
            "\xE6\x9D\xAD\xE7\xA0\x94\xE5\xA4\xA7\xE5\x8E\xA6\n");  // 他来到了网易杭研大厦
  auto skipped = [](const CommandResult& r) {
    EXPECT_EQ(countMatches(r.err, "line skipped", true), 2u) << r.err;
  };
  Cases cases;
  add(&cases, "no user dict", {"segment", text}, 0)
      .outputIs("\xE9\x91\xAB \xE6\xB7\xBC \xE5\x9E\x9A \xE7\xA7\x91\xE6\x8A\x80\n");
  add(&cases, "user dict", {"segment", "--user-dict", dict, text}, 0)
      .outputIs(xin + " \xE7\xA7\x91\xE6\x8A\x80\n")
      .err("^velmora: warning: " + dict + ":3: line skipped: .*not Chinese")
      .err("^velmora: warning: " + dict + ":4: line skipped: .*not a whole number")
      .then(skipped);
  // -u is --user-dict; the word's tag is its part of speech.
  add(&cases, "user dict -u --pos", {"segment", "-u", dict, "--pos", text}, 0)
      .outputIs(xin + "/nz \xE7\xA7\x91\xE6\x8A\x80/n\n")
      .then(skipped);
  // A file that cannot be used stops the command before any input is read.
  for (const char* command : {"segment", "summarize"}) {
    add(&cases, command + std::string(" missing user dict"),
        {command, "--user-dict", W("absent.dict"), text}, 3)
        .err("cannot use user dictionary " + W("absent.dict") + ": not found");
  }
  // The HMM joins what no word covers, and only when asked.
  add(&cases, "no hmm", {"segment", "--hmm", "--no-hmm", hmm}, 0).out("\xE6\x9D\xAD \xE7\xA0\x94");
  add(&cases, "hmm", {"segment", "--hmm", hmm}, 0).out("\xE6\x9D\xAD\xE7\xA0\x94");
  // Workers get the words and the switch; the parent alone names the bad
  // lines.
  std::vector<std::string> docs;
  for (const char* doc : kDocs) {
    std::string body = readBytes(S("utf8/") + doc + ".txt");
    for (size_t at; (at = body.find("\xE8\x8C\xB6")) != std::string::npos;)  // 茶
      body.replace(at, 3, xin);
    docs.push_back(write(std::string("ud/") + doc + ".txt", body));
  }
  auto with = [&docs](std::vector<std::string> args) {
    args.insert(args.end(), docs.begin(), docs.end());
    return args;
  };
  const Call one{with({"summarize", "--json", "--hmm", "--user-dict", dict})};
  add(&cases, "one job", one.args, 0).then(skipped);
  add(&cases, "jobs", with({"summarize", "--json", "-j", "3", "--hmm", "--user-dict", dict}), 0)
      .same(one)
      .then(skipped);
  add(&cases, "jobs without", with({"summarize", "--json", "-j", "3"}), 0).differs(one);
  check(cases);
}

// The same bytes as a user dictionary and as a struct file are the same
// word: GBK 目漏, whose bytes are also well-formed UTF-8 ("Ŀ©"), reads as GBK
// to both, so the word the dictionary joins is the word the title weighs.
TEST_F(CommandCases, UserDictionaryAndStructFileReadAlike) {
  const std::string word = "\xE7\x9B\xAE\xE6\xBC\x8F";  // 目漏
  const std::string bytes = gbkOf(word + "\t9999\n");
  ASSERT_EQ(bytes, "\xC4\xBF\xC2\xA9\t9999\n");
  const std::string file = write("same.bytes", bytes);
  const std::string text =
      write("same.txt",
            readBytes(S("utf8/tea.txt")) +
                "\xE4\xBB\x96\xE8\xAF\xB4\xE7\x9B\xAE\xE6\xBC\x8F\xE7\x9A\x84\xE4\xBA"
                "\x8B\xE6\x83\x85\xE5\xBE\x88\xE5\xA4\x9A\xE3\x80\x82\n");  // 他说目漏的事情很多。
  Cases cases;
  add(&cases, "as a user dictionary", {"segment", "--user-dict", file, text}, 0)
      .out(" " + word + " \xE7\x9A\x84 ");  // 的
  add(&cases, "as both", {"keywords", "-k", "1", "--user-dict", file, "--struct-file", file, text},
      0)
      .outputIs(word + "\n")
      .silent();
  check(cases);
}

// keywords: summarize's inputs, the library's keywords best first.
TEST_F(CommandCases, Keywords) {
  const std::string tea = S("utf8/tea.txt"), news = S("utf8/news.txt");
  const Call ten{{"keywords", tea}};
  const std::string kw10 = run(ten).out;
  const std::vector<std::string> best = splitLines(kw10);
  ASSERT_EQ(best.size(), 10u) << kw10;                       // ten by default
  const std::string liangzi = "^\xE9\x87\x8F\xE5\xAD\x90$";  // 量子
  Cases cases;
  add(&cases, "keywords utf8", ten.args, 0);
  add(&cases, "keywords gbk", {"keywords", S("gbk/tea.txt")}, 0).outputIs(kw10);
  add(&cases, "keywords stdin", {"keywords"}, 0).from(S("gbk/tea.txt")).outputIs(kw10);
  add(&cases, "keywords -k 3", {"keywords", "-k", "3", tea}, 0)
      .outputIs(best[0] + "\n" + best[1] + "\n" + best[2] + "\n");
  // Several documents: headers and blank lines as summarize writes them,
  // the same bytes from worker processes.
  const Call several{{"keywords", "-k", "2", tea, news}};
  add(&cases, "keywords several", several.args, 0).then([&](const CommandResult& r) {
    std::string head =
        "==> " + tea + " <==\n" + best[0] + "\n" + best[1] + "\n\n==> " + news + " <==\n";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
  });
  add(&cases, "keywords jobs", {"keywords", "-k", "2", "--jobs", "2", tea, news}, 0).same(several);
  // TextRank and tags: other words, the same from workers; no tags at all is
  // the plain list; a tag list the library refuses fails every document.
  const Call textrank{{"keywords", "--textrank", "-k", "3", tea, news}};
  add(&cases, "keywords textrank", textrank.args, 0)
      .differs(several)
      .then([](const CommandResult& r) {
        EXPECT_EQ(splitLines(r.out).size(), 3u + 1 + 1 + 3 + 1) << r.out;
      });
  add(&cases, "keywords textrank jobs",
      {"keywords", "--textrank", "-k", "3", "--jobs", "2", tea, news}, 0)
      .same(textrank);
  add(&cases, "keywords textrank json", {"keywords", "--textrank", "--json", "-k", "2", tea}, 0)
      .out("^{\"file\":\".*\",\"keywords\":[{\"word\":\".*\",\"weight\":1},");
  add(&cases, "keywords allow-pos", {"keywords", "--allow-pos", "n,vn", tea}, 0).differs(ten);
  add(&cases, "keywords allow-pos any", {"keywords", "--allow-pos", "", tea}, 0).outputIs(kw10);
  add(&cases, "keywords allow-pos refused", {"keywords", "--allow-pos", "n,toolongtag", tea}, 1)
      .err("allowTags is not a list of POS tags")
      .outputIs("");
  // JSON: an object per document, one JSONL result per input line, in
  // order, the words those of the plain list.
  add(&cases, "keywords json", {"keywords", "--json", "-k", "3", tea}, 0)
      .out("}],\"version\":1}$")
      .then([&](const CommandResult& r) {
        std::string start =
            "{\"file\":\"" + tea + "\",\"keywords\":[{\"word\":\"" + best[0] + "\",\"weight\":";
        ASSERT_GT(r.out.size(), start.size()) << r.out;
        EXPECT_EQ(r.out.substr(0, start.size()), start);
        EXPECT_TRUE(r.out[start.size()] >= '0' && r.out[start.size()] <= '9') << r.out;
      });
  const std::string docsJsonl = S("docs.jsonl");
  add(&cases, "keywords jsonl", {"keywords", "--jsonl", "-k", "3", docsJsonl}, 0)
      .then([&](const CommandResult& r) {
        std::vector<std::string> lines = splitLines(r.out);
        size_t records = 0;
        for (const std::string& line : splitLines(readBytes(docsJsonl))) records += !line.empty();
        EXPECT_EQ(lines.size(), records);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(
            lineMatches(lines[1], "^{\"id\":2,\"keywords\":[{\"word\":\"" + best[0] + "\"", false))
            << lines[1];
      });
  std::string firstLines;
  std::vector<std::string> teaLines = splitLines(readBytes(tea));
  for (size_t i = 0; i < 3 && i < teaLines.size(); i++) firstLines += teaLines[i];
  add(&cases, "keywords field",
      {"keywords", "--jsonl", "--field", "body",
       write("field.jsonl", "{\"id\":\"a\",\"body\":\"" + firstLines + "\"}\n")},
      0)
      .out("^{\"id\":\"a\",\"keywords\":[{\"word\":");
  // A title counts: a word the document lacks becomes a keyword, from
  // --struct as from a struct file.
  add(&cases, "keywords struct",
      {"keywords", "--struct", "\xE9\x87\x8F\xE5\xAD\x90\xE8\xAE\xA1\xE7\xAE\x97:3", tea}, 0)
      .out(liangzi);
  add(&cases, "keywords struct file",
      {"keywords", "--struct-file",
       write("kw.struct", "\xE9\x87\x8F\xE5\xAD\x90\xE8\xAE\xA1\xE7\xAE\x97\t3\n"), tea},
      0)
      .differs(ten)
      .out(liangzi);
  // Without the keyword table every document fails and says why: never an
  // empty list.
  if (fs::exists(fs::u8path(programBeside("velmora")).parent_path() / "system" / "keywords.idf")) {
    const std::string bin = program("kwbin");
    cases.push_back(CommandCase("no keyword table", Call{{"keywords", tea}, "", bin}, 1));
    cases.back().err("keyword table .* is missing or damaged: reinstall").outputIs("");
    cases.push_back(CommandCase{"no keyword table jsonl",
                                Call{{"keywords", "--jsonl", docsJsonl}, "", bin}, 1});
    cases.back().out("^{\"id\":1,\"source\":\"" + docsJsonl + ":1\",\"error\":\"the keyword table");
    cases.push_back(
        CommandCase{"no keyword table summaries", Call{{"summarize", tea}, "", bin}, 0});
  }
  check(cases);
}

}  // namespace
}  // namespace velmora_cli

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
