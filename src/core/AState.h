#pragma once
// Story states: one step of a conversation. Loaded from the story files, never changed in play.
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Json.h"

namespace parlevo::core {

using StateId = uint32_t;
using OptionalId = std::optional<uint32_t>;

// The memory a story is made in. A story is read once and never changed in play, so its states, their
// texts and lists are made in one block of memory of the game context that is given back as a whole;
// a state made on its own (in a test, a tool) gets the usual heap. The types are the standard ones
// with that memory behind them.
using StoryAllocator = std::pmr::polymorphic_allocator<std::byte>;
using Text = std::pmr::string;
template <class T>
using List = std::pmr::vector<T>;

// One answer offered to the player; its mID is its position in the state's answers.
class Choice {
public:
    using allocator_type = StoryAllocator;
    Choice() = default;  // for the reader, which fills the members by name
    explicit Choice(const allocator_type& a) : mText(a) {}
    Choice(uint32_t id, std::string_view text, const allocator_type& a = {}) : mID(id), mText(text, a) {}
    Choice(const Choice&) = default;
    Choice(Choice&&) = default;
    Choice(const Choice& o, const allocator_type& a) : mID(o.mID), mText(o.mText, a) {}
    Choice(Choice&& o, const allocator_type& a) : mID(o.mID), mText(std::move(o.mText), a) {}
    Choice& operator=(const Choice&) = default;
    Choice& operator=(Choice&&) = default;
    uint32_t mID = 0;
    Text mText;
    template <class V>
    void fields(V& v) {
        v("MID", mID);
        v("MText", mText);
    }
};

class IPhrase {
public:
    virtual ~IPhrase() = default;
    virtual void sayPhrase() const = 0;
};

// One spoken line. A text that begins with "@" is the player's own line.
class Phrase final : public IPhrase {
public:
    using allocator_type = StoryAllocator;
    Phrase() = default;  // for the reader, which fills the members by name
    explicit Phrase(const allocator_type& a) : mPhrase(a) {}
    Phrase(uint32_t phraseOrigin, std::string_view phrase, const allocator_type& a = {})
        : mPhraseOrigin(phraseOrigin), mPhrase(phrase, a) {}
    Phrase(const Phrase&) = default;
    Phrase(Phrase&&) = default;
    Phrase(const Phrase& o, const allocator_type& a) : mPhraseOrigin(o.mPhraseOrigin), mPhrase(o.mPhrase, a) {}
    Phrase(Phrase&& o, const allocator_type& a) : mPhraseOrigin(o.mPhraseOrigin), mPhrase(std::move(o.mPhrase), a) {}
    Phrase& operator=(const Phrase&) = default;
    Phrase& operator=(Phrase&&) = default;
    void sayPhrase() const override;
    uint32_t mPhraseOrigin = 0;
    Text mPhrase;
    template <class V>
    void fields(V& v) {
        v("MPhraseOrigin", mPhraseOrigin);
        v("MPhrase", mPhrase);
    }
};

class INPC {
public:
    virtual ~INPC() = default;
};

// A story character; its mId is also the identifier of the dialog with it.
class NPC final : public INPC {
public:
    NPC() = default;
    NPC(std::string name, int32_t id) : mName(std::move(name)), mId(id) {}
    std::string mName;
    int32_t mId = 0;
    template <class V>
    void fields(V& v) {
        v("mName", mName);
        v("mId", mId);
    }
    bool operator==(const NPC& o) const { return mName == o.mName && mId == o.mId; }
};

class AState;

class IState : public platform::json::Polymorphic<IState> {
public:
    // A state remembers the memory it was made in, which takes it back when it is deleted.
    static void* operator new(std::size_t size) { return operator new(size, std::pmr::get_default_resource()); }
    static void* operator new(std::size_t size, std::pmr::memory_resource* memory);
    static void operator delete(void* p, std::size_t size);
    static void operator delete(void* p, std::pmr::memory_resource* memory);

    // The state as a story state, or null: what a dynamic_cast to AState gives, at the cost of a call.
    virtual AState* storyState() { return nullptr; }
    const AState* storyState() const { return const_cast<IState*>(this)->storyState(); }
    virtual void Init() = 0;
    virtual StateId getID() const = 0;
    virtual std::string getDescription() const = 0;
    static const platform::json::TypeRegistry<IState>& registry();
};

class AState : public IState {
public:
    // Answer text to successor state, sorted by text.
    using ChoiceMap = std::map<std::string, int32_t>;

    AState* storyState() final { return this; }
    void Init() override {}
    virtual std::vector<std::string> buildMessages() const { return {}; }
    virtual ChoiceMap buildChoices() const { return {}; }
    virtual int32_t buildTimeForAnswer() const { return 0; }
    // The waiting time of a state reached with this time base; only a pause until a time of day depends on it.
    virtual int32_t waitFrom(platform::DateTime) const { return buildTimeForAnswer(); }
    virtual std::string buildImagePath() const { return {}; }

    StateId getID() const final { return mID; }
    const List<OptionalId>& getNextStates() const { return mNextStates; }
    bool isContainsNextState(OptionalId x) const;
    // "[K-12]: " with K the letter of the kind.
    std::string getGeneralDescription() const;
    bool isEndGame() const { return mEndGame; }
    bool isEndThread() const { return mEndThread; }
    // The letter after "state" in the kind's name; each kind also has it as its Letter.
    virtual char kindLetter() const = 0;

    int32_t origin() const { return mOrigin; }
    void origin(int32_t v) { mOrigin = v; }
    StateId MID() const { return mID; }
    void MID(StateId v) { mID = v; }
    const Text& MDescription() const { return mDescription; }
    void MDescription(std::string_view v) { mDescription = v; }
    const List<OptionalId>& MNextStates() const { return mNextStates; }
    void MNextStates(const std::vector<OptionalId>& v) { mNextStates.assign(v.begin(), v.end()); }
    bool MEndThread() const { return mEndThread; }
    void MEndThread(bool v) { mEndThread = v; }
    bool MEndGame() const { return mEndGame; }
    void MEndGame(bool v) { mEndGame = v; }

    template <class V>
    void fields(V& v) {
        v("origin", mOrigin);
        v("MID", mID);
        v("MDescription", mDescription);
        v("MNextStates", mNextStates);
        v("MEndThread", mEndThread);
        v("MEndGame", mEndGame);
    }

protected:
    explicit AState(const StoryAllocator& a = {}) : mDescription(a), mNextStates(a) {}
    // A state made by hand, on the heap.
    AState(StateId id, std::string_view description, const std::vector<OptionalId>& next, int32_t origin = 0)
        : mID(id), mDescription(description), mNextStates(next.begin(), next.end()), mOrigin(origin) {}

    StateId mID = 0;
    Text mDescription;
    List<OptionalId> mNextStates;
    bool mEndThread = false;
    bool mEndGame = false;
    int32_t mOrigin = 0;
};

// Offers answers after its title; answer i leads to successor i.
class stateChoice final : public AState {
public:
    explicit stateChoice(const StoryAllocator& a = {}) : AState(a), mChoices(a), mTitle(a) {}
    stateChoice(StateId id, std::string_view description, const std::vector<OptionalId>& next,
                const std::vector<Choice>& choices, std::string_view title)
        : AState(id, description, next), mChoices(choices.begin(), choices.end()), mTitle(title) {}
    void Init() override { mChoosedChoice = 0; }
    std::vector<std::string> buildMessages() const override { return {std::string(mTitle)}; }
    // Throws std::runtime_error when an answer has no paired successor.
    ChoiceMap buildChoices() const override;
    std::string getDescription() const override;
    static constexpr char Letter = 'C';
    char kindLetter() const override { return Letter; }
    void setTitle(std::string_view t) { mTitle = t; }

    uint32_t mChoosedChoice = 0;
    List<Choice> mChoices;
    Text mTitle;

    template <class V>
    void fields(V& v) {
        AState::fields(v);
        v("MChoosedChoice", mChoosedChoice);
        v("MChoices", mChoices);
        v("MTitle", mTitle);
    }
    PARLEVO_JSON_KIND("core.stateChoice")
};

// A character's lines, delivered in order.
class stateDialogue final : public AState {
public:
    explicit stateDialogue(const StoryAllocator& a = {}) : AState(a), mPhrases(a) {}
    stateDialogue(StateId id, std::string_view description, const std::vector<OptionalId>& next,
                  const std::vector<Phrase>& phrases, bool endThread, bool endGame);
    std::vector<std::string> buildMessages() const override;
    std::string getDescription() const override;
    static constexpr char Letter = 'D';
    char kindLetter() const override { return Letter; }

    List<Phrase> mPhrases;
    uint32_t mCurrentPhrase = 0;

    template <class V>
    void fields(V& v) {
        AState::fields(v);
        v("MPhrases", mPhrases);
        v("MCurrentPhrase", mCurrentPhrase);
    }
    PARLEVO_JSON_KIND("core.stateDialogue")
};

// Delivers nothing and offers nothing; play passes straight through it.
class stateEnterWord final : public AState {
public:
    explicit stateEnterWord(const StoryAllocator& a = {}) : AState(a), mEnteredWord(a) {}
    stateEnterWord(StateId id, std::string_view description, const std::vector<OptionalId>& next)
        : AState(id, description, next) {}
    std::string getDescription() const override { return getGeneralDescription(); }
    static constexpr char Letter = 'E';
    char kindLetter() const override { return Letter; }

    Text mEnteredWord;

    template <class V>
    void fields(V& v) {
        AState::fields(v);
        v("MEnteredWord", mEnteredWord);
    }
    PARLEVO_JSON_KIND("core.stateEnterWord")
};

// A picture that fills the screen.
class stateFullScreen final : public AState {
public:
    explicit stateFullScreen(const StoryAllocator& a = {}) : AState(a), mPath(a) { mOrigin = -1; }
    stateFullScreen(StateId id, std::string_view description, const std::vector<OptionalId>& next,
                    std::string_view path, bool zoom, bool slide)
        : AState(id, description, next, -1),
          mPath(path),
          mAnimationZoom(zoom),
          mAnimationSlide(slide) {}
    int32_t buildTimeForAnswer() const override { return 5; }
    std::string buildImagePath() const override;
    std::string getDescription() const override { return getGeneralDescription() + " [FULLSCREEN]"; }
    static constexpr char Letter = 'F';
    char kindLetter() const override { return Letter; }

    Text mPath;
    bool mAnimationZoom = false;
    bool mAnimationSlide = false;

    template <class V>
    void fields(V& v) {
        AState::fields(v);
        v("MPath", mPath);
        v("MAnimationZoom", mAnimationZoom);
        v("MAnimationSlide", mAnimationSlide);
    }
    PARLEVO_JSON_KIND("core.stateFullScreen")
};

// A picture or voice message sent in the chat.
class stateImage final : public AState {
public:
    explicit stateImage(const StoryAllocator& a = {}) : AState(a), mPath(a) { mOrigin = -1; }
    stateImage(StateId id, std::string_view description, const std::vector<OptionalId>& next, std::string_view path)
        : AState(id, description, next, -1), mPath(path) {}
    std::string buildImagePath() const override { return std::string(mPath) + ", image"; }
    std::string getDescription() const override { return getGeneralDescription() + " [IMAGE]"; }
    static constexpr char Letter = 'I';
    char kindLetter() const override { return Letter; }

    Text mPath;

    template <class V>
    void fields(V& v) {
        AState::fields(v);
        v("MPath", mPath);
    }
    PARLEVO_JSON_KIND("core.stateImage")
};

// A pause of mDelay seconds before the state's event, then its title as a line.
// With mUntil ("HH:MM") the pause lasts until the first such local time at least mDelay seconds away.
// With mUntilEnd as well, mUntil to mUntilEnd is a span of the day (it may cross midnight): a pause
// whose mDelay ends inside the span ends then, one that ends outside it lasts until the span begins.
class stateWait final : public AState {
public:
    explicit stateWait(const StoryAllocator& a = {}) : AState(a), mTitle(a), mUntil(a), mUntilEnd(a) {}
    stateWait(StateId id, std::string_view description, const std::vector<OptionalId>& next, uint32_t delay,
              std::string_view title, std::string_view until = {})
        : AState(id, description, next), mDelay(delay), mTitle(title), mUntil(until) {}
    std::vector<std::string> buildMessages() const override { return {std::string(mTitle)}; }
    int32_t buildTimeForAnswer() const override { return static_cast<int32_t>(mDelay); }
    int32_t waitFrom(platform::DateTime base) const override;
    std::string getDescription() const override;
    static constexpr char Letter = 'W';
    char kindLetter() const override { return Letter; }
    void setTitle(std::string_view t) { mTitle = t; }

    struct TimeOfDay {
        int hour = 0, minute = 0;
    };
    // "HH:MM" with 00 <= HH <= 23 and 00 <= MM <= 59, or none.
    static std::optional<TimeOfDay> parseUntil(std::string_view text);
    // The first local time of day `at` no earlier than `earliest`; a time the clocks skip falls on the hour after.
    static platform::DateTime nextLocal(platform::DateTime earliest, TimeOfDay at);

    uint32_t mDelay = 0;
    Text mTitle;
    Text mUntil;
    // "HH:MM", or empty: the end of the span that begins at mUntil. A game that does not know the
    // member waits for mUntil itself, at most a day longer.
    Text mUntilEnd;
    // A state of another thread: the thread stands here until that state has been reached, and goes
    // on no earlier than that state's scene while it is still to be told. A game that does not know
    // the member pauses MDelay alone.
    OptionalId mAfter;

    template <class V>
    void fields(V& v) {
        AState::fields(v);
        v("MDelay", mDelay);
        v("MTitle", mTitle);
        v("MUntil", mUntil);
        v("MUntilEnd", mUntilEnd);
        v("MAfter", mAfter);
    }
    PARLEVO_JSON_KIND("core.stateWait")
};

}  // namespace parlevo::core
