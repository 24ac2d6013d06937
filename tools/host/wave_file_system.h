#pragma once
// The system's part of reading and writing WAVE files (wave_file_system_posix.cpp,
// wave_file_system_windows.cpp): opening by a UTF-8 path, removing unfinished files when the process
// is interrupted, and the guarded read of a header.

#include <chrono>
#include <string>

namespace host
{

// libsndfile can spin for minutes inside sf_open on a few hundred malformed bytes (sub-chunk sizes
// in a WAVE file's LIST chunk that wrap around), and a thread stuck in it cannot be stopped. So the
// header is read apart from the caller and given up after `limit`: false then. When it cannot be
// read apart the answer is true and the file is opened as it is.
bool headerReadsWithin(const std::string& path, std::chrono::milliseconds limit);

// sf_open of the UTF-8 `path` for reading (an SNDFILE*; `info` is libsndfile's SF_INFO), or null.
void* openSoundFileForReading(const std::string& path, void* info);

// A C runtime descriptor of the UTF-8 `path` opened for writing, made when missing and not
// truncated (for what is no regular file: a device, a pipe); not inherited by child processes. -1
// with errno set when it cannot be opened.
int openForWritingOver(const std::string& path);

// As openForWritingOver, of a file that must not exist yet.
int openNewFile(const std::string& path);

// The files removed when the process is interrupted (removePartialFilesOnInterrupt, wave_file.h):
// a few at once, each named until it is forgotten. Empty paths are not named.
void removeOnInterrupt(const std::string& path);
void forgetOnInterrupt(const std::string& path);

// Closes the descriptor; false when that fails.
bool closeFile(int fd);

} // namespace host
