/*
 * Checks where the parts of a story are allocated and that they go back to the same place. A
 * counting resource stands under a thread read from JSON and under a state made by the registry,
 * and its totals must balance once the owner is gone. StoryMemory itself is then tested for
 * alignment, distinct pieces and the reuse of its blocks by a later instance. In each test the
 * memory outlives what was made in it.
 */
#include "core/StoryMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "core/AState.h"
#include "core/thread.h"
#include "platform/Json.h"

using namespace parlevo::core;
namespace json = parlevo::platform::json;

namespace {

// Counts what is taken from it and given back, over the heap.
class CountingMemory final : public std::pmr::memory_resource {
public:
    // The two byte totals only grow, while pieces goes up and down and so tells how many
    // allocations are alive now. A list that grows and gives back its old storage leaves no trace
    // in pieces.
    std::size_t taken = 0, givenBack = 0, pieces = 0;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        taken += bytes;
        ++pieces;
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
        givenBack += bytes;
        --pieces;
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    // Two resources count as equal only when they are the same object, so containers on different
    // counters cannot take over each other's storage.
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

// The long texts are chosen so that each needs an allocation of its own. "Потом" is ten bytes in
// UTF-8 and is left out of the expected count, as a string of that size fits inside the string
// object.
constexpr const char* ThreadText = R"({
  "MID": 3,
  "MIDToIState": {
    "1": {"$type": "core.stateDialogue, parlevo", "MID": 1, "MDescription": "Начало разговора, длинное описание",
          "MNextStates": [2],
          "MPhrases": [{"MPhraseOrigin": 0, "MPhrase": "Привет! Ты уже видел, что пришло сегодня утром?"},
                       {"MPhraseOrigin": 0, "MPhrase": "@Нет ещё, а что там такое интересное пришло?"}]},
    "2": {"$type": "core.stateChoice, parlevo", "MID": 2, "MNextStates": [null, null],
          "MChoices": [{"MID": 0, "MText": "Да, покажи мне прямо сейчас, пожалуйста"}, {"MID": 1, "MText": "Потом"}],
          "MTitle": "Показать тебе то, что пришло сегодня утром?"}
  },
  "StartState": [0]
})";

TEST(StoryMemory, AThreadReadIntoAMemoryIsMadeThereAndGivenBackThere) {
    CountingMemory memory;
    {
        // The resource is handed to the thread alone; the checks below show that it reaches the
        // states and the texts inside their lists.
        thread th{StoryAllocator(&memory)};
        json::fromText(ThreadText, th, "thread.json");
        const auto* d = dynamic_cast<const stateDialogue*>(th.state(1));
        const auto* c = dynamic_cast<const stateChoice*>(th.state(2));
        ASSERT_TRUE(d && c);
        EXPECT_EQ(d->mPhrases.at(1).mPhrase, "@Нет ещё, а что там такое интересное пришло?");
        EXPECT_EQ(c->mChoices.at(0).mText, "Да, покажи мне прямо сейчас, пожалуйста");
        // The states, the map's entries, the lists and the texts are made in the thread's memory,
        // the elements of lists included: 2 states, 2 entries, 4 lists and 5 texts longer than a
        // string holds within itself.
        for (const auto* text : {&d->MDescription(), &d->mPhrases[0].mPhrase, &d->mPhrases[1].mPhrase,
                                 &c->mChoices[0].mText, &c->mTitle})
            EXPECT_EQ(text->get_allocator().resource(), &memory) << *text;
        EXPECT_EQ(d->MNextStates().get_allocator().resource(), &memory);
        // The four lists are the successors and phrases of state 1 and the successors and answers
        // of state 2, which brings the sum to 13 live pieces.
        EXPECT_EQ(memory.pieces, 2u + 2u + 4u + 5u);
    }
    EXPECT_EQ(memory.pieces, 0u);
    EXPECT_EQ(memory.givenBack, memory.taken);
}

TEST(StoryMemory, AStateMadeByHandUsesTheHeapAndEitherKindIsDeletedThroughItsInterface) {
    CountingMemory memory;
    // The pointer has the default deleter, so a plain delete through IState must find its way back
    // to this memory. The state made with make_unique below goes through the same delete and must
    // reach the heap instead.
    std::unique_ptr<IState> made = IState::registry().create("core.stateWait", &memory);
    ASSERT_TRUE(made);
    EXPECT_GT(memory.taken, sizeof(stateWait));
    made.reset();
    EXPECT_EQ(memory.pieces, 0u);
    EXPECT_EQ(memory.givenBack, memory.taken);

    std::unique_ptr<IState> byHand = std::make_unique<stateWait>(4, "", std::vector<OptionalId>{5}, 10, "Жди");
    EXPECT_EQ(byHand->getID(), 4u);
    byHand.reset();  // given back to the heap: a sanitizer build finds a mismatch here
}

TEST(StoryMemory, HandsOutAlignedPiecesAndKeepsItsBlocksForTheNextStory) {
    // Kept blocks are counted for the whole process, and earlier stories may have left some, so
    // later checks are relative to this number.
    const std::size_t keptBefore = StoryMemory::keptBlocks();
    std::size_t blocks = 0;
    {
        StoryMemory memory;
        std::set<std::uintptr_t> seen;
        for (std::size_t bytes : {1u, 3u, 16u, 40u, 1000u, 5000u}) {
            for (std::size_t align : {1u, 8u, 16u}) {
                auto* p = memory.allocate(bytes, align);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
                // The insertion fails if an address is handed out twice while the first piece is
                // still in use.
                EXPECT_TRUE(seen.insert(reinterpret_cast<std::uintptr_t>(p)).second);
                std::memset(p, 0xAB, bytes);
            }
        }
        // More than a block in all, and one piece larger than a block.
        for (int i = 0; i < 40; ++i) std::memset(memory.allocate(4000, 8), 1, 4000);
        void* large = memory.allocate(StoryMemory::BlockBytes * 2, 16);
        std::memset(large, 2, StoryMemory::BlockBytes * 2);
        EXPECT_GE(memory.heldBytes(), StoryMemory::BlockBytes * 4);
        // Taking off the two block lengths of the large piece leaves the ordinary blocks; the
        // integer division drops any remainder smaller than a block.
        blocks = (memory.heldBytes() - StoryMemory::BlockBytes * 2) / StoryMemory::BlockBytes;
        EXPECT_GE(blocks, 3u);
    }
    // The blocks, not the large piece, wait for the next story, which takes them first.
    EXPECT_EQ(StoryMemory::keptBlocks(), std::min(keptBefore + blocks, StoryMemory::MostKeptBlocks));
    {
        // The first allocation takes one block from those kept, so the count falls by exactly one.
        StoryMemory next;
        std::memset(next.allocate(100, 8), 3, 100);
        EXPECT_EQ(StoryMemory::keptBlocks(), std::min(keptBefore + blocks, StoryMemory::MostKeptBlocks) - 1);
    }
    // Alignments up to 16 were served above; 64 must be refused with an exception rather than
    // answered with a misaligned pointer.
    EXPECT_THROW((void)StoryMemory().allocate(8, 64), std::bad_alloc);
}

}  // namespace
