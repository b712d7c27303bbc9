#include "StoryTools.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>

#include "core/AState.h"
#include "core/Language.h"
#include "core/gameContext.h"
#include "core/stateLocking.h"
#include "core/storyCheck.h"
#include "core/thread.h"
#include "driver/mainComposition.h"
#include "platform/Json.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "statistic/managerAchievements.h"

namespace parlevo::cli {
namespace fs = std::filesystem;
namespace json = platform::json;
namespace text = platform::text;
using core::AState;
using core::OptionalId;

namespace {

constexpr const char* Participants[] = {"DEVO", "VaruR0e"};
// Partners whose photo the conversation never opens.
constexpr int32_t NoPhoto[] = {1, 5, 2005};

// Pictures and sounds the screens and notifications use whatever the story says.
constexpr const char* InterfaceResources[] = {
    "icons/achive", "icons/achiveWhite", "icons/backArrow", "icons/backArrowWhite", "icons/goldCircle",
    "icons/redCircle", "icons/whiteCircle", "icons/whiteCircle80x80", "icons/infoIcon", "icons/infoIconWhite",
    "icons/settingsIcon", "icons/settingsIconWhite", "icons/leftArrowClassic", "icons/leftArrowNight",
    "icons/rightArrowClassic", "icons/rightArrowNight", "icons/playForAudioClassic", "icons/playForAudioNight",
    "icons/playForAudioSpecial", "icons/pauseForAudioClassic", "icons/pauseForAudioNight",
    "icons/pauseForAudioSpecial", "app_icon_small", "app_icon_large"};

std::string idText(OptionalId id) { return id ? std::to_string(*id) : std::string("null"); }

// The members the loader takes, read as the loader reads them.
struct ContextFile {
    std::string lang;
    std::string playerName;
    std::vector<OptionalId> activeThreads;
    std::vector<core::NPC> nPCs;
    template <class V>
    void fields(V& v) {
        v("Lang", lang);
        v("PlayerName", playerName);
        v("ActiveThreads", activeThreads);
        v("NPCs", nPCs);
    }
};

// The story as the files hold it, read without stopping at the first problem.
struct Story {
    std::string contextFile;
    std::vector<core::NPC> characters;
    struct Thread {
        std::string file;
        core::thread th;
    };
    std::vector<Thread> threads;
    std::optional<statistic::managerAchievements> achievements;
    std::string achievementsFile;
    std::vector<core::StoryFinding> findings;

    explicit Story(const platform::FolderResources& resources) {
        const std::string gcName = "gc_" + core::storyLanguage();
        if (const auto gc = resources.text(gcName)) {
            contextFile = gc->file;
            try {
                ContextFile f;
                json::fromText(gc->text, f, gc->file);
                characters = std::move(f.nPCs);
            } catch (const json::Error& e) {
                error(gc->file, {}, {}, e.what());
            }
        } else {
            error(gcName, {}, {}, "the game-context resource is missing");
        }
        const auto names = resources.list("story");
        if (names.empty()) error("story/", {}, {}, "no thread files");
        for (const auto& name : names) {
            const auto res = resources.text(name);
            Thread t{res->file, {}};
            try {
                json::fromText(res->text, t.th, res->file);
            } catch (const json::Error& e) {
                error(res->file, {}, {}, e.what());
                continue;
            }
            threads.push_back(std::move(t));
        }
        // What the loader refuses.
        std::vector<core::ThreadFile> files;
        for (const auto& t : threads) files.push_back({t.file, &t.th});
        for (auto& f : core::checkStory(characters, files)) findings.push_back(std::move(f));
        const std::string achName = "achievements/achievements_" + core::storyLanguage();
        if (const auto res = resources.text(achName)) {
            achievementsFile = res->file;
            try {
                statistic::managerAchievements ma;
                json::fromText(res->text, ma, res->file);
                achievements = std::move(ma);
            } catch (const json::Error& e) {
                error(res->file, {}, {}, e.what());
            }
        } else {
            error(achName, {}, {}, "the achievement definitions are missing");
        }
    }

    void error(const std::string& file, OptionalId th, std::optional<OptionalId> state, std::string what) {
        findings.push_back({file, th, state, std::move(what), false});
    }
    void warning(const std::string& file, OptionalId th, std::optional<OptionalId> state, std::string what) {
        findings.push_back({file, th, state, std::move(what), true});
    }

    // Every state of the story by identifier, with its thread.
    std::map<uint32_t, std::pair<const Thread*, const AState*>> index() const {
        std::map<uint32_t, std::pair<const Thread*, const AState*>> all;
        for (const auto& t : threads)
            for (const auto& [key, s] : t.th.MIDToIState())
                if (const auto* a = dynamic_cast<const AState*>(s.get())) all.emplace(a->getID(), std::pair{&t, a});
        return all;
    }
};

// The resource a stored picture path names: the sender's name of a group picture taken off.
std::string picturePath(std::string path, int32_t origin) {
    if (origin == driver::mainComposition::GroupChat)
        for (const char* p : Participants)
            if (path.starts_with(p)) return path.substr(std::string_view(p).size());
    return path;
}

void checkContent(Story& story, const platform::FolderResources& resources) {
    std::set<int32_t> usedDialogs;
    const auto resource = [&](const Story::Thread& t, OptionalId key, const std::string& name, const std::string& what) {
        if (!resources.locate(name)) story.error(t.file, t.th.MID(), key, what + " \"" + name + "\" does not exist");
    };
    for (const auto& t : story.threads) {
        for (const auto& [key, istate] : t.th.MIDToIState()) {
            const auto* s = dynamic_cast<const AState*>(istate.get());
            if (!s) continue;
            const bool fullscreen = dynamic_cast<const core::stateFullScreen*>(s) != nullptr;
            const bool enterWord = dynamic_cast<const core::stateEnterWord*>(s) != nullptr;
            if (!fullscreen && !enterWord) usedDialogs.insert(s->origin());
            if (const auto* d = dynamic_cast<const core::stateDialogue*>(s))
                for (const auto& phrase : d->mPhrases)
                    if (const auto parts = text::split(phrase.mPhrase, '|');
                        text::endsWith(phrase.mPhrase, "Читать далее...") && parts.size() == 4)
                        resource(t, key, parts[2], "the news picture");
            if (const auto* img = dynamic_cast<const core::stateImage*>(s))
                resource(t, key, picturePath(img->mPath, s->origin()),
                         img->mPath.find("sounds") != std::string::npos ? "the voice clip" : "the picture");
            if (const auto* fs = dynamic_cast<const core::stateFullScreen*>(s))
                resource(t, key, fs->mPath, "the full-screen picture");
        }
    }
    for (const auto& c : story.characters) {
        if (!usedDialogs.contains(c.mId)) continue;
        if (!resources.locate("photos\\" + c.mName + "Circle"))
            story.error(story.contextFile, {}, {}, "the avatar \"photos\\" + c.mName + "Circle\" of dialog " + std::to_string(c.mId) + " does not exist");
        if (std::find(std::begin(NoPhoto), std::end(NoPhoto), c.mId) == std::end(NoPhoto) &&
            c.mId != driver::mainComposition::GroupChat && !resources.locate("photos\\" + c.mName))
            story.warning(story.contextFile, {}, {}, "the photo \"photos\\" + c.mName + "\" of dialog " + std::to_string(c.mId) + " does not exist");
    }
    if (usedDialogs.contains(driver::mainComposition::GroupChat))
        for (const char* p : Participants)
            for (const std::string& name : {std::string("photos\\") + p + "Circle", std::string("photos\\") + p})
                if (!resources.locate(name))
                    story.error(story.contextFile, {}, {}, "the group participant's picture \"" + name + "\" does not exist");
    for (const char* name : InterfaceResources)
        if (!resources.locate(name)) story.error(name, {}, {}, "the interface picture does not exist");
    if (!resources.locate(driver::mainComposition::MessageSound))
        story.error(std::string(driver::mainComposition::MessageSound), {}, {}, "the message sound does not exist");
}

void checkReferences(Story& story) {
    const auto all = story.index();
    const auto exists = [&](int64_t id) { return id >= 0 && all.contains(static_cast<uint32_t>(id)); };
    if (story.achievements)
        for (const auto& [key, a] : story.achievements->Achievements()) {
            if (!exists(key))
                story.error(story.achievementsFile, {}, {}, "achievement " + std::to_string(key) + " names no state of the story");
            if (a.IDPrevious() != -1 && !exists(a.IDPrevious()))
                story.error(story.achievementsFile, {}, {},
                            "achievement " + std::to_string(key) + ": IDPrevious " + std::to_string(a.IDPrevious()) +
                                " names no state of the story");
        }
    const core::stateLocking locks;
    for (size_t i = 0; i < locks.records.size(); ++i) {
        std::vector<int32_t> ids = locks.records[i].LockedStates();
        ids.insert(ids.end(), locks.records[i].UnlockedStates().begin(), locks.records[i].UnlockedStates().end());
        for (int32_t id : ids)
            if (!exists(id))
                story.error("lock record " + std::to_string(i + 1), {}, {},
                            "state " + std::to_string(id) + " is not a state of the story");
    }
}

void checkReachable(Story& story) {
    const auto all = story.index();
    // Threads reachable from the start: those that run at once, then those some reached state starts.
    std::set<OptionalId> started;
    std::set<uint32_t> reached;
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& t : story.threads) {
            if (started.contains(t.th.MID())) continue;
            const auto& start = t.th.StartState();
            const bool starts = !start.empty() && (start.front() == 0 || std::any_of(start.begin(), start.end(), [&](int32_t s) {
                                                       return s > 0 && reached.contains(static_cast<uint32_t>(s));
                                                   }));
            if (!starts) continue;
            started.insert(t.th.MID());
            grew = true;
            std::vector<OptionalId> todo{t.th.MCurrentState()};
            while (!todo.empty()) {
                const OptionalId id = todo.back();
                todo.pop_back();
                const AState* s = t.th.state(id);
                if (!s || !reached.insert(s->getID()).second) continue;
                for (const auto& n : s->getNextStates()) todo.push_back(n);
            }
        }
    }
    for (const auto& t : story.threads) {
        if (!started.contains(t.th.MID())) {
            story.warning(t.file, t.th.MID(), {}, "the thread never starts: no reachable state is in its StartState");
            continue;
        }
        for (const auto& [key, s] : t.th.MIDToIState())
            if (s && !reached.contains(s->getID())) story.warning(t.file, t.th.MID(), key, "unreachable state");
    }
}

std::string lintLine(const core::StoryFinding& f) {
    std::string line = (f.warning ? "warning: " : "error: ") + f.file;
    if (f.thread) line += ": thread " + std::to_string(*f.thread);
    if (f.state) line += ": state " + idText(*f.state);
    // Messages from the JSON reader already name their file.
    std::string what = f.what;
    if (what.starts_with(f.file + ": ")) what = what.substr(f.file.size() + 2);
    return line + ": " + what;
}

std::string dotQuoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

int lintStory(const fs::path& assets, std::ostream& out, std::ostream& err) {
    const platform::FolderResources resources(assets);
    Story story(resources);
    checkContent(story, resources);
    checkReferences(story);
    checkReachable(story);
    size_t errors = 0, warnings = 0;
    for (const auto& f : story.findings) {
        out << lintLine(f) << '\n';
        (f.warning ? warnings : errors)++;
    }
    err << errors << " errors, " << warnings << " warnings in " << story.threads.size() << " threads\n";
    return errors ? 1 : 0;
}

int graphStory(const fs::path& assets, std::ostream& out, std::ostream& err) {
    const platform::FolderResources resources(assets);
    Story story(resources);
    if (story.threads.empty()) {
        for (const auto& f : story.findings) err << lintLine(f) << '\n';
        return 2;
    }
    std::set<int32_t> lockTargets, unlockers, achievementStates;
    const core::stateLocking locks;
    for (const auto& r : locks.records) {
        lockTargets.insert(r.LockedStates().begin(), r.LockedStates().end());
        unlockers.insert(r.UnlockedStates().begin(), r.UnlockedStates().end());
    }
    if (story.achievements)
        for (const auto& [key, a] : story.achievements->Achievements()) achievementStates.insert(key);

    out << "digraph story {\n  rankdir=TB;\n  node [shape=box, style=rounded, fontname=\"DejaVu Sans\", fontsize=10];\n"
           "  edge [fontname=\"DejaVu Sans\", fontsize=9];\n";
    for (const auto& t : story.threads) {
        out << "  subgraph cluster_" << idText(t.th.MID()) << " {\n    label=" << dotQuoted("thread " + idText(t.th.MID()) + ": " + fs::path(t.file).filename().string()) << ";\n";
        for (const auto& [key, istate] : t.th.MIDToIState()) {
            const auto* s = dynamic_cast<const AState*>(istate.get());
            if (!s) continue;
            const auto id = static_cast<int32_t>(s->getID());
            std::string label;
            try {
                label = s->getDescription();
            } catch (const std::exception&) {
                label = s->getGeneralDescription();
            }
            out << "    s" << id << " [label=" << dotQuoted(label + "\ndialog " + std::to_string(s->origin()));
            if (dynamic_cast<const core::stateChoice*>(s)) out << ", shape=diamond";
            if (s->isEndGame()) out << ", peripheries=3";
            else if (s->isEndThread()) out << ", peripheries=2";
            if (achievementStates.contains(id)) out << ", style=\"rounded,filled\", fillcolor=gold";
            if (lockTargets.contains(id)) out << ", color=red, penwidth=2";
            if (unlockers.contains(id)) out << ", color=darkgreen, penwidth=2";
            out << "];\n";
        }
        out << "  }\n";
        for (const auto& [key, istate] : t.th.MIDToIState()) {
            const auto* s = dynamic_cast<const AState*>(istate.get());
            if (!s) continue;
            const auto* choice = dynamic_cast<const core::stateChoice*>(s);
            const auto& next = s->getNextStates();
            for (size_t i = 0; i < next.size(); ++i) {
                if (!next[i]) continue;
                if (!choice && i > 0) break;  // only the first successor is followed
                out << "  s" << s->getID() << " -> s" << *next[i];
                if (choice && i < choice->mChoices.size()) {
                    out << " [label=" << dotQuoted(choice->mChoices[i].mText);
                    if (lockTargets.contains(static_cast<int32_t>(*next[i]))) out << ", color=red, fontcolor=red";
                    out << "]";
                }
                out << ";\n";
            }
        }
        for (int32_t start : t.th.StartState())
            if (start != 0 && t.th.MCurrentState())
                out << "  s" << start << " -> s" << *t.th.MCurrentState() << " [style=dotted, color=blue, label=\"starts\"];\n";
    }
    out << "}\n";
    return 0;
}

}  // namespace parlevo::cli
