#include "StoryChecks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "StoryTools.h"
#include "TimeWords.h"
#include "core/AState.h"
#include "platform/Language.h"
#include "core/gameContext.h"
#include "core/storyCheck.h"
#include "core/thread.h"
#include "platform/Json.h"
#include "platform/Resources.h"

namespace parlevo::cli {
namespace fs = std::filesystem;
using core::AState;
using core::OptionalId;

namespace {

// The story as a graph of states across threads. A thread's cursor takes one path through its
// states: a choice goes on to the target of the answer given, every other state to its first
// successor. A thread starts when any of its start states is reached (0: at once).
struct Graph {
    struct Node {
        const AState* state = nullptr;
        size_t thread = 0;
        std::vector<size_t> next;  // within the thread
        bool choice = false;
        std::optional<size_t> after;  // a pause that goes on once this state of another thread is reached
    };
    struct Thread {
        std::string file;
        core::thread th;
        std::optional<size_t> first;
        bool atOnce = false;
    };
    std::vector<Thread> threads;
    std::vector<Node> nodes;
    std::map<uint32_t, size_t> byId;
    std::map<size_t, std::vector<size_t>> starts;  // reached node -> threads it starts

    void build() {
        for (size_t t = 0; t < threads.size(); ++t)
            for (const auto& [key, istate] : threads[t].th.MIDToIState())
                if (const auto* s = dynamic_cast<const AState*>(istate.get())) {
                    byId.emplace(s->getID(), nodes.size());
                    nodes.push_back({s, t, {}, !s->buildChoices().empty()});
                }
        for (auto& n : nodes) {
            if (const auto* w = dynamic_cast<const core::stateWait*>(n.state); w && w->mAfter)
                if (const auto it = byId.find(*w->mAfter); it != byId.end()) n.after = it->second;
            const auto& next = n.state->getNextStates();
            for (size_t i = 0; i < next.size(); ++i) {
                if (!next[i]) continue;
                if (!n.choice && i > 0) break;
                if (const auto it = byId.find(*next[i]); it != byId.end()) n.next.push_back(it->second);
            }
        }
        for (size_t t = 0; t < threads.size(); ++t) {
            auto& th = threads[t];
            if (const auto c = th.th.MCurrentState()) {
                if (const auto it = byId.find(*c); it != byId.end()) th.first = it->second;
            }
            for (int32_t s : th.th.StartState()) {
                if (s == 0) th.atOnce = true;
                else if (const auto it = byId.find(static_cast<uint32_t>(s)); it != byId.end()) starts[it->second].push_back(t);
            }
        }
    }

    // The states some run reaches when no answer is given to the choices `blocked` holds; every
    // other choice may be answered each way. This over-approximates: the answers of one choice
    // exclude each other in a run, here they all count.
    std::vector<bool> reach(const std::vector<bool>& blocked, const std::vector<bool>* allowed = nullptr) const {
        std::vector<bool> seen(nodes.size(), false);
        std::vector<bool> started(threads.size(), false);
        std::vector<size_t> todo;
        std::map<size_t, std::vector<size_t>> parked;  // awaited state -> pauses waiting for it
        const auto start = [&](size_t t) {
            if (started[t] || !threads[t].first) return;
            started[t] = true;
            todo.push_back(*threads[t].first);
        };
        for (size_t t = 0; t < threads.size(); ++t)
            if (threads[t].atOnce) start(t);
        while (!todo.empty()) {
            const size_t n = todo.back();
            todo.pop_back();
            if (seen[n] || (allowed && !(*allowed)[n])) continue;
            seen[n] = true;
            if (const auto it = starts.find(n); it != starts.end())
                for (size_t t : it->second) start(t);
            if (const auto it = parked.find(n); it != parked.end())
                for (size_t w : it->second)
                    for (size_t m : nodes[w].next) todo.push_back(m);
            if (nodes[n].choice && blocked[n]) continue;
            if (nodes[n].after && !seen[*nodes[n].after]) {
                parked[*nodes[n].after].push_back(n);
                continue;
            }
            for (size_t m : nodes[n].next) todo.push_back(m);
        }
        return seen;
    }
    // What some run reaches while `choice` waits for its answer: its thread took a way to it, so of
    // that thread only the states that lead to the choice count.
    std::vector<bool> reachBlocking(size_t choice, const std::vector<std::vector<bool>>& within) const {
        std::vector<bool> blocked(nodes.size(), false);
        blocked[choice] = true;
        std::vector<bool> allowed(nodes.size(), true);
        for (size_t n = 0; n < nodes.size(); ++n)
            if (nodes[n].thread == nodes[choice].thread) allowed[n] = within[n][choice];
        return reach(blocked, &allowed);
    }

    // Within each thread: which of its states the cursor can reach from which.
    std::vector<std::vector<bool>> threadReach() const {
        std::vector<std::vector<bool>> r(nodes.size());
        for (size_t n = 0; n < nodes.size(); ++n) {
            r[n].assign(nodes.size(), false);
            std::vector<size_t> todo{n};
            while (!todo.empty()) {
                const size_t m = todo.back();
                todo.pop_back();
                if (r[n][m]) continue;
                r[n][m] = true;
                for (size_t k : nodes[m].next) todo.push_back(k);
            }
        }
        return r;
    }

    // The states every way to a state passes (the state itself included), across thread starts.
    std::vector<std::set<size_t>> mustPass() const {
        std::vector<std::vector<size_t>> preds(nodes.size());
        for (size_t n = 0; n < nodes.size(); ++n)
            for (size_t m : nodes[n].next) preds[m].push_back(n);
        for (const auto& [n, ts] : starts)
            for (size_t t : ts)
                if (threads[t].first) preds[*threads[t].first].push_back(n);
        std::vector<bool> entry(nodes.size(), false);
        for (const auto& t : threads)
            if (t.atOnce && t.first) entry[*t.first] = true;
        const auto reachable = reach(std::vector<bool>(nodes.size(), false));
        // Greatest fixpoint from "everything" (none = not computed yet).
        std::vector<std::optional<std::set<size_t>>> must(nodes.size());
        for (size_t n = 0; n < nodes.size(); ++n)
            if (entry[n]) must[n] = std::set<size_t>{n};
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t n = 0; n < nodes.size(); ++n) {
                if (entry[n] || !reachable[n]) continue;
                std::optional<std::set<size_t>> meet;
                for (size_t p : preds[n]) {
                    if (!reachable[p] || !must[p]) continue;
                    if (!meet) {
                        meet = *must[p];
                    } else {
                        std::set<size_t> both;
                        std::set_intersection(meet->begin(), meet->end(), must[p]->begin(), must[p]->end(),
                                              std::inserter(both, both.end()));
                        meet = std::move(both);
                    }
                }
                if (!meet) continue;
                meet->insert(n);
                if (must[n] != meet) {
                    must[n] = std::move(meet);
                    changed = true;
                }
            }
        }
        std::vector<std::set<size_t>> out(nodes.size());
        for (size_t n = 0; n < nodes.size(); ++n)
            if (must[n]) out[n] = *must[n];
        return out;
    }
};

struct Finder {
    const Graph& g;
    std::vector<core::StoryFinding> findings;

    void add(size_t n, std::string what) {
        const auto& node = g.nodes[n];
        const auto& t = g.threads[node.thread];
        findings.push_back({t.file, t.th.MID(), OptionalId(node.state->getID()), std::move(what), false});
    }
    std::string where(size_t n) const {
        const auto& node = g.nodes[n];
        return "state " + std::to_string(node.state->getID()) + " of thread " +
               (g.threads[node.thread].th.MID() ? std::to_string(*g.threads[node.thread].th.MID()) : "null");
    }
    static std::string quoted(const AState* s) {
        const auto lines = s->buildMessages();
        return lines.empty() || lines.back().empty() ? std::string() : " «" + lines.back() + "»";
    }

    // Two threads whose choices can be on offer in one dialog at once: the later replaces the earlier.
    void racingChoices(const std::vector<std::vector<bool>>& blocking, const std::vector<std::vector<bool>>& within) {
        const auto must = g.mustPass();
        // Two states of one thread that no run passes both: neither leads to the other.
        const auto exclusive = [&](size_t a, size_t b) {
            for (size_t x : must[a])
                for (size_t y : must[b])
                    if (x != y && g.nodes[x].thread == g.nodes[y].thread && !within[x][y] && !within[y][x]) return true;
            return false;
        };
        // By dialog and pair of threads: the choices of each that can wait while the other's come.
        std::map<std::tuple<int32_t, size_t, size_t>, std::pair<std::set<size_t>, std::set<size_t>>> races;
        for (size_t a = 0; a < g.nodes.size(); ++a) {
            if (!g.nodes[a].choice || !blocking[a][a]) continue;
            for (size_t b = a + 1; b < g.nodes.size(); ++b) {
                if (!g.nodes[b].choice || g.nodes[b].thread == g.nodes[a].thread) continue;
                if (g.nodes[b].state->origin() != g.nodes[a].state->origin()) continue;
                if (!blocking[a][b] || !blocking[b][a] || exclusive(a, b)) continue;
                auto& race = races[{g.nodes[a].state->origin(), g.nodes[a].thread, g.nodes[b].thread}];
                race.first.insert(a);
                race.second.insert(b);
            }
        }
        const auto more = [&](const std::set<size_t>& s) {
            std::string out;
            for (auto it = std::next(s.begin()); it != s.end(); ++it)
                out += (out.empty() ? " (also " : ", ") + std::to_string(g.nodes[*it].state->getID());
            return out.empty() ? out : out + ")";
        };
        for (const auto& [key, race] : races) {
            const auto& [dialog, ta, tb] = key;
            const size_t a = *race.first.begin(), b = *race.second.begin();
            add(a, "the choice" + quoted(g.nodes[a].state) + more(race.first) + " can wait in dialog " + std::to_string(dialog) +
                       " while " + where(b) + quoted(g.nodes[b].state) + more(race.second) +
                       " is offered there: the later choice replaces the earlier one");
        }
    }

    // Choices that, never answered, leave no ending reachable. Of those in one dialog only the first
    // on the way is named: a player who leaves the chat alone never sees the later ones, which wait
    // behind it. That first one is named only when the game goes on elsewhere while it waits, with
    // another thread's choice in another dialog on offer (its own thread's choices on the way to it
    // were answered to get there): where nothing else is left to answer, the story stands at its
    // only open question, and a player who never answers it has not started the game.
    void choicesWithoutEnding(const std::vector<std::vector<bool>>& blocking) {
        std::vector<size_t> endings;
        for (size_t n = 0; n < g.nodes.size(); ++n)
            if (g.nodes[n].state->isEndGame()) endings.push_back(n);
        if (endings.empty()) return;
        std::vector<size_t> stuck;
        for (size_t c = 0; c < g.nodes.size(); ++c) {
            if (!g.nodes[c].choice || !blocking[c][c]) continue;
            if (std::none_of(endings.begin(), endings.end(), [&](size_t e) { return blocking[c][e]; })) stuck.push_back(c);
        }
        for (size_t c : stuck) {
            const bool behind = std::any_of(stuck.begin(), stuck.end(), [&](size_t d) {
                return d != c && g.nodes[d].state->origin() == g.nodes[c].state->origin() && !blocking[d][c];
            });
            if (behind) continue;
            bool goesOn = false;
            for (size_t d = 0; d < g.nodes.size() && !goesOn; ++d)
                goesOn = g.nodes[d].choice && blocking[c][d] && g.nodes[d].thread != g.nodes[c].thread &&
                         g.nodes[d].state->origin() != g.nodes[c].state->origin();
            if (!goesOn) continue;
            add(c, "a player who never answers the choice" + quoted(g.nodes[c].state) + " in dialog " +
                       std::to_string(g.nodes[c].state->origin()) + " can reach no ending");
        }
    }

    // Lines naming a time of day that arrive an answer's delay after the hour they were written for:
    // a reply to an answer with no pause until a time of day between the answer and the line.
    void hoursAfterAnswers() {
        std::vector<bool> late(g.nodes.size(), false);
        const auto until = [&](size_t n) {
            const auto* w = dynamic_cast<const core::stateWait*>(g.nodes[n].state);
            return w && core::stateWait::parseUntil(w->mUntil);
        };
        std::vector<size_t> todo;
        const auto mark = [&](size_t n) {
            if (!late[n] && !until(n)) {
                late[n] = true;
                todo.push_back(n);
            }
        };
        for (size_t n = 0; n < g.nodes.size(); ++n)
            if (g.nodes[n].choice)
                for (size_t m : g.nodes[n].next) mark(m);
        while (!todo.empty()) {
            const size_t n = todo.back();
            todo.pop_back();
            if (!g.nodes[n].choice)
                for (size_t m : g.nodes[n].next) mark(m);
            if (const auto it = g.starts.find(n); it != g.starts.end())
                for (size_t t : it->second)
                    if (g.threads[t].first) mark(*g.threads[t].first);
        }
        for (size_t n = 0; n < g.nodes.size(); ++n) {
            const AState* s = g.nodes[n].state;
            if (core::gameContext::isHistoryState(s->getID())) continue;
            if (late[n]) {
                const auto lines = s->buildMessages();
                for (size_t i = 0; i < lines.size(); ++i)
                    if (const auto words = timeOfDayWords(lines[i]); !words.empty())
                        add(n, "line " + std::to_string(i) + " names a time of day (\"" + words.front() +
                                   "\") and comes as soon as an answer is given, whenever that is: \"" + lines[i] + "\"");
            }
            if (const auto* c = dynamic_cast<const core::stateChoice*>(s))
                for (const auto& a : c->mChoices)
                    if (const auto words = timeOfDayWords(a.mText); !words.empty())
                        add(n, "the answer names a time of day (\"" + words.front() +
                                   "\") and is sent whenever the player answers: \"" + std::string(a.mText) + "\"");
        }
    }
};

}  // namespace

int checkStoryFlow(const fs::path& assets, std::ostream& out, std::ostream& err) {
    const platform::FolderResources resources(assets);
    Graph g;
    for (const auto& name : resources.list("story")) {
        const auto res = resources.text(name);
        if (!res) continue;
        Graph::Thread t{res->file, {}, {}, false};
        try {
            platform::json::fromText(res->text, t.th, res->file);
        } catch (const platform::json::Error& e) {
            err << "parlevo-cli: " << e.what() << " (parlevo-cli lint tells every problem)\n";
            return 2;
        }
        g.threads.push_back(std::move(t));
    }
    if (g.threads.empty()) {
        err << "parlevo-cli: no thread files in " << (assets / "story").string() << '\n';
        return 2;
    }
    g.build();
    const auto within = g.threadReach();
    std::vector<std::vector<bool>> blocking(g.nodes.size());
    for (size_t n = 0; n < g.nodes.size(); ++n)
        if (g.nodes[n].choice) blocking[n] = g.reachBlocking(n, within);
        else blocking[n].assign(g.nodes.size(), false);
    Finder f{g, {}};
    f.racingChoices(blocking, within);
    f.choicesWithoutEnding(blocking);
    f.hoursAfterAnswers();
    for (const auto& finding : f.findings) out << findingLine(finding) << '\n';
    err << f.findings.size() << " findings in " << g.threads.size() << " threads\n";
    return f.findings.empty() ? 0 : 1;
}

}  // namespace parlevo::cli
