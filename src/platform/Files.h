#pragma once
// Files the game writes: read whole, replaced atomically, moved aside when unreadable.
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace parlevo::platform::files {

// The most read of one file: far above any file the game writes (a long play saves well under a
// megabyte), so that a runaway file cannot take all memory.
inline constexpr size_t MaxReadSize = size_t{64} << 20;

// The whole file as it is; none when it does not exist. Throws std::runtime_error naming the file
// on any other failure: also for anything that is not a regular file (a folder, a FIFO, a link to
// a device such as /dev/zero), which is refused without waiting on it, and for a file larger than
// `limit` bytes, of which no more than that is read.
std::optional<std::string> read(const std::filesystem::path& file, size_t limit = MaxReadSize);

// Replaces the file so that a crash, a kill or a full disk leaves either the old or the new content:
// a temporary file in the same folder, written in full and flushed to disk, renamed over the old
// one, then the folder flushed. On failure the temporary is removed, the old file stays as it was,
// and std::runtime_error names the file and the cause.
void writeAtomic(const std::filesystem::path& file, std::string_view content);
// The same with the content given in pieces, written one after the other.
void writeAtomic(const std::filesystem::path& file, std::initializer_list<std::string_view> pieces);

// Renames a file that exists but cannot be used to file + ".unreadable-YYYYMMDD-HHMMSS" (local time
// of `now`), with "-2", "-3", ... added when that name is taken. Returns the new path. Never deletes.
std::filesystem::path moveAside(const std::filesystem::path& file, DateTime now);

// Moves aside (as moveAside) whatever stands at `file` and is neither a regular file nor a link to
// one: a FIFO, a device or a link to one, a folder, a dangling link. For files that others open
// (a lock file), where no descriptor of ours can be checked. Returns the new path, or none when
// there was nothing to move. Throws as moveAside.
std::optional<std::filesystem::path> setAsideUnlessRegular(const std::filesystem::path& file, DateTime now);

// Removes the temporary files an interrupted writeAtomic left in the folder.
void removeStaleTemporaries(const std::filesystem::path& folder);

}  // namespace parlevo::platform::files
