// What the tool needs from the operating system besides code pages and
// processes: its own folder, files by UTF-8 name, the standard streams.
#ifndef VELMORA_CLI_SYSTEM_HOST_H_
#define VELMORA_CLI_SYSTEM_HOST_H_

#include <cstdio>
#include <string>
#include <vector>

namespace velmora_cli {

// The command-line arguments as UTF-8 (Windows passes them in the ANSI code
// page to main; they are read again as UTF-16 there).
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Binary standard streams, so no byte of a document or summary is translated;
// on a Windows console, UTF-8 output when `utf8Console` is set. A standard
// stream that is closed at start is opened on the null device for reading
// only, so writes to it fail visibly and no file or pipe takes its number.
void prepareStdio(bool utf8Console);

bool stderrIsTerminal();

// Whether standard output is a terminal that shows ANSI colours (POSIX:
// a terminal whose TERM is not "dumb"; Windows: a console that accepts
// them, switched on here).
bool stdoutTakesColor();

// Columns of the terminal standard error shows on; 0 when unknown.
int terminalColumns();

// A write to a pipe whose reader is gone then fails (EPIPE) instead of
// ending the process (POSIX's SIGPIPE), so the command can stop quietly.
// Nothing to do on Windows.
void ignoreClosedPipeSignal();

// Whether a write that just failed with `writeError` (errno) failed because
// the reader of the pipe went away (`velmora ... | head`).
bool readerGone(int writeError);

// True where the arguments reach the program as UTF-16 (Windows): then
// utf8Arguments gives UTF-8, whatever encoding the input files are in.
bool argumentsAreUtf8();

// The folder of the running executable, UTF-8, no trailing separator; empty
// when it cannot be found (platform/dictionary_folder.h).
std::string executableDirectory();

// The folder where the library and the segmenter read the dictionary, UTF-8,
// as platform/dictionary_folder.h finds it for a command; empty when it is
// unknown. An installed command that uses the installed folder sets
// VELMORA_DICT_DIR to it for its process, so the library and the workers
// read the same one.
std::string dictionaryDirectory();

// The same folder as the library's file functions open it (on Windows the
// ANSI code page or a short name; elsewhere the same bytes); empty when it
// cannot be spelled so. Call after dictionaryDirectory().
std::string libraryDictionaryDirectory();

// Sets an environment variable of this process (UTF-8 value).
void setEnvironment(const char* name, const std::string& value);

// Reads the whole file named `path` (UTF-8). On failure returns false with
// the system's reason in *error.
bool readWholeFile(const std::string& path, std::string* data, std::string* error);

// fopen(path, "rb") for a UTF-8 path; errno tells why on failure.
std::FILE* openForReading(const std::string& path);

// Reads the bytes of `file` up to its next '\n' into *line without the
// '\n' (a '\r' before it stays; NUL bytes are kept), and gives their count
// in the stream, the '\n' included, in *size. False at the end of the stream
// or on a read error (ferror tells which); a last line without '\n' still
// counts. The stream is locked once per line, not once per byte.
bool readLine(std::FILE* file, std::string* line, size_t* size);

// Reads all of standard input; fails when it was closed at start.
bool readStandardInput(std::string* data, std::string* error);

// Number of processors, at least 1.
int processorCount();

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SYSTEM_HOST_H_
