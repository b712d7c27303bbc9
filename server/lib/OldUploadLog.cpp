/*
 * Moves the uploads of a two-file log into the store, then deletes the files. takeInOldUploadLog
 * reads both files whole through readFile, which checks the framing and CRC of a record before
 * readPayload decodes it. The records are then put in one order by number, compared with what the
 * store reports as already taken in, and stored in runs. The files go only after the last run, so
 * an exception on the way leaves them for another call.
 */
#include "OldUploadLog.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Query.h"

namespace parlevo::server {
namespace {

// A file begins with its header: the magic text, then the log's identity in 32 hexadecimal digits.
constexpr char Magic[] = "PARLEVO UPLOADS1";
// Less the terminating zero, which the file does not hold: 16 bytes.
constexpr size_t MagicBytes = sizeof Magic - 1;
constexpr size_t IdBytes = 32;
// Magic and identity fill the first 48 bytes; the other 16 are not looked at, and records start at
// 64.
constexpr size_t HeaderBytes = 64;
// A record: its marker, the payload's length, the upload's number, the payload, and a CRC-32 of the
// length, number and payload. Integers are little-endian.
constexpr uint64_t RecordMarker = 0x55504C56;
constexpr size_t RecordHead = 4 + 4 + 8;
constexpr size_t RecordTail = 4;
constexpr uint64_t MostPayload = 16u << 20;
// Uploads stored per transaction.
constexpr size_t PerRun = 8192;

std::runtime_error failure(const std::filesystem::path& file, const std::string& what) {
    return std::runtime_error(file.string() + ": " + what);
}

// The cast to uint8_t keeps a negative char from spreading its sign over the higher bytes. Bytes
// 01 02 00 00 give 513.
uint64_t getLe(const char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}

uint32_t crc32Of(const char* data, size_t size) {
    uLong c = ::crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(::crc32(c, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// Nothing when the payload does not hold an upload the server would have taken.
std::optional<Upload> readPayload(const char* p, size_t size) {
    size_t at = 0;
    // Reads a four-byte length and that many bytes. Since at never passes size, comparing with
    // size - at cannot wrap, whatever length the record claims.
    const auto text = [&](std::string& into) {
        if (size - at < 4) return false;
        const auto n = static_cast<size_t>(getLe(p + at, 4));
        at += 4;
        if (size - at < n) return false;
        into.assign(p + at, n);
        at += n;
        return true;
    };
    Upload u;
    std::string track;
    // The order of these calls is the field order in the payload. Exactly 16 bytes must remain for
    // the two 4-byte numbers and the 8-byte time.
    if (!text(u.session) || !text(u.achiv) || !text(u.start) || !text(u.end) || !text(track) ||
        !text(u.minimizations) || !text(u.maximizations) || size - at != 16)
        return std::nullopt;
    // Going through int32_t brings negative values back: FF FF FF FF becomes -1, not 4294967295.
    u.platform = static_cast<int>(static_cast<int32_t>(getLe(p + at, 4)));
    u.restart = static_cast<int>(static_cast<int32_t>(getLe(p + at + 4, 4)));
    u.receivedAt = static_cast<int64_t>(getLe(p + at + 8, 8));
    auto flags = parseAchievementString(u.achiv);
    if (!flags) return std::nullopt;
    u.flags = std::move(*flags);
    try {
        u.track = trackFromText(track);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    return u;
}

struct Logged {
    int64_t number;
    Upload upload;
};

// The file's identity (empty for a file with nothing in it) and its records up to the first that
// is torn or left from an earlier round.
std::string readFile(const std::filesystem::path& path, std::vector<Logged>& out) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw failure(path, "cannot read the upload log");
    if (bytes.empty()) return {};
    if (bytes.size() < HeaderBytes || bytes.compare(0, MagicBytes, Magic) != 0)
        throw failure(path, "not an upload log of this server");
    size_t at = HeaderBytes;
    int64_t last = -1;
    while (bytes.size() - at >= RecordHead + RecordTail) {
        const char* p = bytes.data() + at;
        if (getLe(p, 4) != RecordMarker) break;
        const uint64_t payload = getLe(p + 4, 4);
        // The loop condition leaves room for head and tail, so this subtraction cannot wrap.
        if (payload > MostPayload || bytes.size() - at - RecordHead - RecordTail < payload) break;
        const auto number = static_cast<int64_t>(getLe(p + 8, 8));
        // The first record of a file may have any number, as last is still -1; later ones must
        // follow without a gap.
        if (last >= 0 && number != last + 1) break;
        // The sum skips the 4-byte marker: 12 bytes of head, then the payload.
        if (getLe(p + RecordHead + payload, 4) != crc32Of(p + 4, RecordHead - 4 + payload)) break;
        auto upload = readPayload(p + RecordHead, payload);
        // The CRC matched, so this is no torn end. Stopping quietly here would let the caller
        // delete the file with this upload lost.
        if (!upload) throw failure(path, "the upload log holds a record that cannot be read, at byte " + std::to_string(at));
        out.push_back({number, std::move(*upload)});
        last = number;
        at += RecordHead + payload + RecordTail;
    }
    return bytes.substr(MagicBytes, IdBytes);
}

}  // namespace

int64_t takeInOldUploadLog(Store& store, const std::filesystem::path& path,
                           const std::function<void(const std::string&)>& warn) {
    const std::filesystem::path files[2] = {path.string() + ".1", path.string() + ".2"};
    if (!std::filesystem::exists(files[0]) && !std::filesystem::exists(files[1])) return 0;
    std::vector<Logged> records;
    std::string id;
    for (const auto& file : files) {
        if (!std::filesystem::exists(file)) continue;
        const std::string mine = readFile(file, records);
        // An empty file has no identity and goes with either log.
        if (!id.empty() && !mine.empty() && mine != id)
            throw failure(file, "belongs to another upload log than " + files[0].string());
        if (id.empty()) id = mine;
    }
    const int64_t through = id.empty() ? 0 : store.loggedThrough(id);
    std::erase_if(records, [&](const Logged& r) { return r.number <= through; });
    // Either file may hold the newer numbers, so reading order is not enough.
    std::sort(records.begin(), records.end(), [](const Logged& a, const Logged& b) { return a.number < b.number; });
    // Runs before anything is stored. With through 10 and records 11, 12, 14, the third should be
    // 13 and the call throws; a duplicate number fails likewise.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].number != through + 1 + static_cast<int64_t>(i))
            throw failure(path, "the upload log misses upload " + std::to_string(through + 1 + static_cast<int64_t>(i)) +
                                    " beyond what the database stored (" + std::to_string(through) +
                                    "); it may belong to another database");
    for (size_t at = 0; at < records.size(); at += PerRun) {
        const size_t n = std::min(records.size() - at, PerRun);
        std::vector<Upload> run;
        run.reserve(n);
        for (size_t i = at; i < at + n; ++i) run.push_back(std::move(records[i].upload));
        // Names the last number of this run, so a later call can skip what loggedThrough covers.
        const LogMark mark{id, records[at + n - 1].number};
        store.addUploads(run, &mark);
    }
    for (const auto& file : files) std::filesystem::remove(file);
    if (warn) {
        std::string message = "took in the upload log " + path.string() + " of an earlier version: " +
                              std::to_string(records.size()) + " uploads stored that the database lacked; its files are removed";
        if (std::filesystem::exists(path.string() + ".refused"))
            message += " (" + path.string() + ".refused, the uploads the database refused then, is left for you)";
        warn(message);
    }
    return static_cast<int64_t>(records.size());
}

}  // namespace parlevo::server
