/*
 * Builds a made-up story on disk: one context file, one achievements file and one JSON file per
 * thread, all sent through the same small writer. The thread files are assembled as plain text,
 * state by state, with a shared opening for each state to which the caller adds the fields of its
 * kind. Output depends only on the arguments, so repeated runs give the same bytes to measure.
 */
#include "StoryGenerator.h"

#include <fstream>
#include <sstream>

namespace parlevo::bench {
namespace fs = std::filesystem;

namespace {

// The dialog the chat shows as a group.
constexpr int GroupChat = 9;

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << "\xEF\xBB\xBF" << text;
}

// Leaves the JSON object open: the caller appends the fields of its kind and the closing brace.
// `next` is pasted in unquoted, so it may be one id, a list such as "1025, 1025", or null.
std::string head(const char* kind, long id, long origin, const std::string& next, bool end) {
    std::ostringstream s;
    s << "{\"$type\": \"core." << kind << ", parlevo\", \"origin\": " << origin << ", \"MID\": " << id
      << ", \"MDescription\": \"\", \"MNextStates\": [" << next << "], \"MEndThread\": " << (end ? "true" : "false")
      << ", \"MEndGame\": false";
    return s.str();
}

}  // namespace

// `choiceEvery` must not be zero once a thread has two states, because it is a divisor below.
size_t writeStory(const fs::path& root, int threads, int statesPerThread, int choiceEvery) {
    size_t bytes = 0;
    std::ostringstream gc;
    gc << "{\"Lang\": \"Russian\", \"PlayerName\": \"\", \"ActiveThreads\": [], \"NPCs\": [";
    for (int t = 0; t < threads; ++t) gc << (t ? ", " : "") << "{\"mName\": \"Персонаж " << t << "\", \"mId\": " << t + 1 << "}";
    gc << "]}";
    write(root / "gc_Russian.json", gc.str());
    write(root / "achievements" / "achievements_Russian.json",
          "{\"lastUpdate\": \"0001-01-01T00:00:00\", \"newAchievements\": false, \"achievements\": {\"1000\": "
          "{\"title\": \"Первый шаг\", \"description\": \"Начать\", \"IDPrevious\": 1001}}, \"FirstDataLoad\": false}");
    for (int t = 0; t < threads; ++t) {
        // State ids run on across threads without overlap: with 500 states each, thread 3 holds
        // 2500 to 2999.
        const long first = 1000L + t * statesPerThread;
        std::ostringstream s;
        s << "{\"MLock\": false, \"MID\": " << t << ", \"MCurrentState\": " << first << ", \"MIDToIState\": {";
        for (int i = 0; i < statesPerThread; ++i) {
            const long id = first + i;
            const bool last = i == statesPerThread - 1;
            const std::string next = last ? "null" : std::to_string(id + 1);
            s << (i ? ",\n" : "\n") << "\"" << id << "\": ";
            if (last) {
                // Dialog ids are one above the thread index, so the group chat is thread 8 and
                // appears only with nine threads or more.
                s << head("stateDialogue", id, t + 1, "null", true) << ", \"MPhrases\": [{\"MPhraseOrigin\": 0, \"MPhrase\": \""
                  << (t + 1 == GroupChat ? "DEVO: " : "") << "Конец.\"}], \"MCurrentPhrase\": 0}";
            } else if (i % choiceEvery == choiceEvery - 1) {
                // Both answers lead to the same next state, so a thread stays one straight line
                // whatever is chosen.
                s << head("stateChoice", id, t + 1, next + ", " + next, false)
                  << ", \"MChoosedChoice\": 0, \"MChoices\": [{\"MID\": 0, \"MText\": \"Да, конечно\"}, {\"MID\": 1, "
                     "\"MText\": \"Нет, спасибо\"}], \"MTitle\": \"Что ответишь?\"}";
            } else if (i % 17 == 5) {
                s << head("stateImage", id, t + 1, next, false) << ", \"MPath\": \"images\\\\photo" << i % 9 << ".png\"}";
            } else if (i % 23 == 7) {
                s << head("stateWait", id, t + 1, next, false) << ", \"MDelay\": 600, \"MTitle\": \"Через десять минут\"}";
            } else {
                // Lines of the group chat open with the participant who says them.
                s << head("stateDialogue", id, t + 1, next, false) << ", \"MPhrases\": [{\"MPhraseOrigin\": 0, \"MPhrase\": \""
                  << (t + 1 == GroupChat ? "DEVO: " : "")
                  << "Привет! Как у тебя дела сегодня, всё хорошо?\"}, "
                     "{\"MPhraseOrigin\": 0, \"MPhrase\": \"@Да, всё отлично, спасибо.\"}], \"MCurrentPhrase\": 0}";
            }
        }
        s << "\n}, \"MTimeLastMessage\": \"0001-01-01T00:00:00\", \"StartState\": [0]}";
        const std::string text = s.str();
        // The 3 is the byte order mark that write() puts before the text.
        bytes += text.size() + 3;
        char name[32];
        std::snprintf(name, sizeof name, "%02d_thread", t);
        write(root / "story" / (std::string(name) + ".json"), text);
    }
    return bytes;
}

}  // namespace parlevo::bench
