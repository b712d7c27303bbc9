#include "persistence/progressSaving.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/gameContext.h"
#include "core/thread.h"
#include "persistence/carryOver.h"
#include "platform/cryptor.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace parlevo::persistence {
namespace fs = std::filesystem;
namespace files = platform::files;
namespace json = platform::json;
namespace text = platform::text;
using platform::Log;

namespace {

// A progress file that parses but does not fit the story it is loaded into.
class UnfitFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lines of the file joined with nothing between them, as a line-by-line reader gives them.
std::string joinLines(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t nextN = s.find('\n'), nextR = s.find('\r');
    for (size_t at = 0; at < s.size();) {
        const size_t lineBreak = std::min({nextN, nextR, s.size()});
        out.append(s, at, lineBreak - at);
        at = lineBreak + 1;
        if (nextN < at) nextN = s.find('\n', at);
        if (nextR < at) nextR = s.find('\r', at);
    }
    return out;
}

// The same, taking the file's text over when it is one line, as the game writes it.
std::string joinLines(std::string&& content, std::string_view body) {
    if (body.find('\n') != std::string_view::npos || body.find('\r') != std::string_view::npos) return joinLines(body);
    content.erase(0, content.size() - body.size());
    return std::move(content);
}

fs::path dataFolder() { return platform::current().device->dataFolder(); }

// What no story change explains: a thread position without its lock flag, or stored messages
// without their times. Everything that names states is carried over instead (carryOver).
void checkReadable(const progressSaving& stored, const fs::path& file) {
    for (const auto& [id, state] : stored.contextData.currentStates)
        if (!stored.contextData.locks.contains(id))
            throw UnfitFile(file.string() + ": contextData.currentStates." + std::to_string(id) +
                            ": contextData.locks has no flag for that thread");
    const globalData& g = stored.globalData;
    const auto sizeOf = [](const auto& map, int32_t dialog) {
        const auto it = map.find(dialog);
        return it == map.end() ? size_t{0} : it->second.size();
    };
    std::set<int32_t> dialogs;
    for (const auto& [dialog, list] : g.allMessage) dialogs.insert(dialog);
    for (const auto& [dialog, list] : g.allTime) dialogs.insert(dialog);
    for (const int32_t dialog : dialogs)
        if (sizeOf(g.allMessage, dialog) != sizeOf(g.allTime, dialog))
            throw UnfitFile(file.string() + ": globalData.allTime." + std::to_string(dialog) + " has " +
                            std::to_string(sizeOf(g.allTime, dialog)) + " times for " +
                            std::to_string(sizeOf(g.allMessage, dialog)) + " messages");
}

// Keeps the file as it was before a carry-over, once per release: the first copy is the one to go
// back to.
void keepBeside(const fs::path& file, int32_t release) {
    const fs::path beside = file.string() + ".release-" + std::to_string(release);
    try {
        if (fs::exists(beside)) return;
        const auto content = files::read(file);
        if (content) files::writeAtomic(beside, *content);
    } catch (const std::runtime_error& e) {
        Log::warning("The progress file could not be kept as " + beside.string() + " (" + e.what() + ")");
    }
}

// A thread marked as in delivery without an event in flight would never be released again; the
// mark alone carries nothing, so it is dropped.
void dropStrayDeliveries(globalData& g) {
    std::erase_if(g.processedThreads, [&](int32_t th) {
        if (g.states.contains(th)) return false;
        Log::warning("The progress file marks thread " + std::to_string(th) +
                     " as in delivery without an event in flight; the mark is dropped");
        return true;
    });
}

}  // namespace

fs::path progressSaving::fileFor(std::string_view fileName) { return dataFolder() / (std::string(fileName) + ".json"); }

std::string progressSaving::toJson() const { return json::toText(*this, false); }

void progressSaving::saveCore(core::gameContext& context) {
    contextData = persistence::contextData();
    const auto& threads = context.Threads();
    for (size_t position = 0; position < threads.size(); ++position) {
        const core::thread& th = threads[position];
        const int32_t id = th.MID() ? static_cast<int32_t>(*th.MID()) : static_cast<int32_t>(position);
        const core::OptionalId current = th.MCurrentState();
        contextData.currentStates[id] = current ? std::optional<int32_t>(static_cast<int32_t>(*current)) : std::nullopt;
        contextData.locks[id] = th.MLock();
    }
}

namespace {

// While it lives, the record holds the queue's events and the store's collections themselves, so a
// save writes them without copying; they go back when it ends, also when writing fails.
class Loan {
public:
    Loan(progressSaving& record, StoreAccess& store, core::eventQueue& queue) : record_(record), store_(store), queue_(queue) {
        exchange();
    }
    ~Loan() { exchange(); }
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;

private:
    void exchange() {
        std::swap(record_.events.Queue(), queue_.Queue());
        store_.swapCollections(record_.globalData);
    }
    progressSaving& record_;
    StoreAccess& store_;
    core::eventQueue& queue_;
};

}  // namespace

void progressSaving::saveStore(const StoreAccess& store) {
    store.keepValues(globalData);
    store.copyCollections(globalData);
}

void progressSaving::saveTypingInfo(const TypingInfo& typinginfo) { typingInfo = typinginfo; }

void progressSaving::saveSL(core::stateLocking& inputSL) {
    inputSL.deleteDublicate();
    sl = inputSL;
}

void progressSaving::saveQueue(const core::eventQueue& queue) { events = queue; }

void progressSaving::saveSchedule(const std::vector<ScheduleEntry>& entries) { schedule = entries; }

void progressSaving::save(StoreAccess& store, core::eventQueue& queue, core::gameContext& context,
                          TypingInfo& typinginfo, std::string fileName, const std::vector<ScheduleEntry>& entries) {
    events = core::eventQueue();
    saveCore(context);
    store.keepValues(globalData);
    saveTypingInfo(typinginfo);
    saveSchedule(entries);
    saveSL(context.SL());
    release = context.StoryRelease().Release;
    fingerprint = context.StoryRelease().Fingerprint;
    // The text is encrypted where the writer made it, as toJson would give it.
    json::Writer writer;
    {
        const Loan loan(*this, store, queue);
        json::write(writer, *this);
    }
    const std::string sealed = platform::cryptor::encrypt(writer.view());
    files::writeAtomic(fileFor(fileName), {text::Bom, sealed});
    Log::info("Progress saved!");
}

bool progressSaving::load(StoreAccess& store, core::eventQueue& queue, core::gameContext& context,
                          TypingInfo& typing, std::string_view, const std::vector<ScheduleEntry>&) {
    const fs::path folder = dataFolder();
    Log::debug("Прогресс читается из папки данных");
    Log::debug("Папка данных: " + folder.string());
    files::removeStaleTemporaries(folder);

    const fs::path file = fileFor(FileName);
    std::optional<std::string> content;
    std::string problem;
    try {
        content = files::read(file);
    } catch (const std::runtime_error& e) {
        // A folder of that name, or a file the game may not read.
        problem = e.what();
    }
    if (!content && problem.empty()) {
        Log::debug(file.filename().string() + " не найден, игра начинается с начала");
        return false;
    }
    std::string textOfFile;
    if (content) {
        Log::debug(file.filename().string() + " найден!");
        textOfFile = joinLines(std::move(*content), text::stripBom(*content));
        if (textOfFile.empty()) return false;
    }

    // Everything is read and checked before anything is replaced, so an unreadable file leaves the
    // fresh game as it was.
    progressSaving stored;
    if (problem.empty()) {
        try {
            if (platform::cryptor::IsBase64String(textOfFile)) textOfFile = platform::cryptor::decode(textOfFile);
            json::fromText(text::stripBom(textOfFile), stored, file.string());
            checkReadable(stored, file);
        } catch (const platform::cryptor::Error& e) {
            problem = file.string() + ": " + e.what();
        } catch (const json::Error& e) {
            problem = e.what();
        } catch (const UnfitFile& e) {
            problem = e.what();
        }
    }
    if (!problem.empty()) {
        try {
            const fs::path aside = files::moveAside(file, platform::now());
            Log::warning("The progress file " + file.string() + " cannot be read (" + problem + "); it was moved to " +
                         aside.string() + " and the game starts from the beginning");
        } catch (const std::runtime_error& e) {
            Log::warning("The progress file " + file.string() + " cannot be read (" + problem + ") nor moved aside (" +
                         e.what() + "); the game starts from the beginning");
        }
        return false;
    }

    const int32_t savedWith = stored.release;
    const bool sameStory = context.StoryRelease().sameStory(stored.release, stored.fingerprint);
    const auto moves = carryOver(stored, context);
    if (!sameStory || !moves.empty()) {
        keepBeside(file, savedWith);
        Log::info("The progress file was saved with release " + std::to_string(savedWith) + " of the story" +
                  (sameStory ? std::string() : ", this is release " + std::to_string(context.StoryRelease().Release)) +
                  "; it is carried over (kept as it was in " + file.filename().string() + ".release-" +
                  std::to_string(savedWith) + ")" + (moves.empty() ? ", nothing had to move" : ":"));
        for (const auto& line : moves) Log::info("  " + line);
    }
    dropStrayDeliveries(stored.globalData);
    queue.Queue() = std::move(stored.events.Queue());
    context.SL(std::move(stored.sl));
    context.SL().deleteDublicate();
    auto& threads = context.Threads();
    for (const auto& [id, state] : stored.contextData.currentStates) {
        core::thread& th = threads[static_cast<size_t>(id)];
        th.setCurrentState(state ? core::OptionalId(static_cast<uint32_t>(*state)) : core::OptionalId());
        th.MLock(stored.contextData.locks.at(id));
    }
    store.restore(std::move(stored.globalData), context.NPCs());
    typing = std::move(stored.typingInfo);
    Log::info("Progress loaded!");
    return true;
}

}  // namespace parlevo::persistence
