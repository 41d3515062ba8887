#pragma once
// Files: the text-file routines the program uses, and atomic replacement of a whole file.
// Text files are written with CR LF line ends on every platform.

#include <string>

constexpr int VAL_READ_WRITE = 0;
constexpr int VAL_READ_ONLY = 1;
constexpr int VAL_WRITE_ONLY = 2;
constexpr int VAL_TRUNCATE = 0;   // an existing file is emptied first
constexpr int VAL_APPEND = 1;     // written at its end; a missing file is created
constexpr int VAL_OPEN_AS_IS = 2;
constexpr int VAL_BINARY = 0;
constexpr int VAL_ASCII = 1;      // text: every line feed written becomes CR LF

constexpr int kFileError = -1;
constexpr int kFileEnd = -2;      // ReadLine: end of file, nothing read

// Returns a file handle (>= 0) or kFileError. Thread-safe.
int CVI_OpenFile(const char* path, int mode, int action, int type);
// Writes count bytes of text (-1: up to the NUL) and then one line end, and flushes them to
// the operating system before it returns, so a crash loses no line written. Returns the
// number of bytes written, or kFileError.
int WriteLine(int handle, const char* text, int count);
// Reads the next line without its line end (CR LF or LF). At most maxBytes are kept; the rest
// of a longer line is skipped. Returns the number kept, kFileEnd at end of file, or
// kFileError.
int ReadLine(int handle, std::string& line, int maxBytes);
int CVI_CloseFile(int handle);

// Index of the first (fromRight 0) or last occurrence of pattern within
// buffer[start .. start+count) (count -1: to the end of the text), or -1.
int FindPattern(const char* buffer, int start, int count, const char* pattern,
                int caseSensitive, int fromRight);

// Replaces the file at path by content in one step: written to a temporary file beside it,
// flushed, then renamed over it. On any failure the old file is still there, whole.
// 0, or kFileError.
int SaveFileAtomically(const std::string& path, const std::string& content);

// The system's reason ("Permission denied", "No space left on device") for the last call of
// this thread that returned kFileError, for messages that name it beside the path.
std::string LastFileError();
