#pragma once
// The story's fixed names and numbers that the game itself relies on. The story compiler
// (tools/story/compile.py) and the media generator (tools/media/media.py) read them from this file
// through tools/story/storynames.py, so every definition below keeps the one-line form
// `inline constexpr <type> Name = <number, "text" or {list}>;`.
#include <array>
#include <cstdint>
#include <string_view>

namespace parlevo::core::story {

// The dialog the chat shows as a group.
inline constexpr int32_t GroupChat = 9;
// The participants of the group chat, whose names open its lines; both always have an avatar and a photo.
inline constexpr std::array<std::string_view, 2> Participants = {"DEVO", "VaruR0e"};
// Partners whose photo the conversation never opens.
inline constexpr std::array<int32_t, 3> NoPhoto = {1, 5, 2005};
// The history states, replayed at once and dated from their own lines.
inline constexpr std::array<int32_t, 3> HistoryStates = {45, 46, 47};
// The last line of the opening history in dialog 1; the game adds it itself.
inline constexpr std::string_view OpeningHistoryLastLine = "Хм, хороший вопрос)";

}  // namespace parlevo::core::story
