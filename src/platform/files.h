#pragma once
// Files: the text-file routines the program uses, and atomic replacement of a whole file.
// Text files are written with CR LF line ends on every platform.

#include <string>

constexpr int VAL_READ_WRITE = 0;
constexpr int VAL_READ_ONLY = 1;
constexpr int VAL_WRITE_ONLY = 2;
constexpr int VAL_TRUNCATE = 0;  // an existing file is emptied first
constexpr int VAL_APPEND = 1;    // written at its end; a missing file is created
constexpr int VAL_OPEN_AS_IS = 2;
constexpr int VAL_BINARY = 0;
constexpr int VAL_ASCII = 1;  // text: every line feed written becomes CR LF

constexpr int kFileError = -1;
constexpr int kFileEnd = -2;  // ReadLine: end of file, nothing read

// Returns a file handle (>= 0) or kFileError. Thread-safe.
// Only regular files are opened: a path that leads to a device, a FIFO, a socket or a directory
// gives kFileError before anything could block on it or wake a device (a FIFO with nobody at
// its other end would hold the caller in open() for good, /dev/zero would feed it for ever).
// A file that is created gets the permissions the user's umask leaves of rw-rw-rw-.
int CVI_OpenFile(const char* path, int mode, int action, int type);
// Writes count bytes of text (-1: up to the NUL) and then one line end, and flushes them to
// the operating system before it returns, so a crash loses no line written. Returns the
// number of bytes written, or kFileError.
int WriteLine(int handle, const char* text, int count);
// Reads the next line without its line end (CR LF or LF). At most maxBytes are kept; the rest
// of a longer line is skipped. Returns the number kept, kFileEnd at end of file, or
// kFileError.
int ReadLine(int handle, std::string& line, int maxBytes);
// Reads at most maxBytes more bytes as they stand in the file (no line-end translation) into
// out, replacing what it held. Returns the number read (0 at end of file) or kFileError.
int ReadFileBytes(int handle, std::string& out, int maxBytes);
int CVI_CloseFile(int handle);

// 1 when path still leads to the file that handle has open, 0 when it leads elsewhere or
// nowhere (the file was removed or renamed away, its folder removed, another file put in its
// place), kFileError for a bad handle. Writes through the handle would then go into a file
// that nobody can find any more.
int FileStillAtPath(int handle, const char* path);

// Whether path is a regular file or does not exist yet: what a save may replace or create.
bool IsRegularFileOrAbsent(const char* path);

// Index of the first (fromRight 0) or last occurrence of pattern within
// buffer[start .. start+count) (count -1: to the end of the text), or -1.
int FindPattern(const char* buffer, int start, int count, const char* pattern, int caseSensitive,
                int fromRight);

// Replaces the file at path by content in one step: written to a temporary file beside it,
// flushed, then renamed over it. On any failure the old file is still there, whole.
// A path that leads to anything but a regular file is refused (kFileError): renaming over it
// would replace a device node or a FIFO that some other program relies on.
// 0, or kFileError.
int SaveFileAtomically(const std::string& path, const std::string& content);

// The system's reason ("Permission denied", "No space left on device") for the last call of
// this thread that returned kFileError, for messages that name it beside the path.
std::string LastFileError();
