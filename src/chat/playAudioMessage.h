#pragma once
// The play control of one voice bubble over the game's one shared voice player: a tap plays, pauses
// or resumes the bubble's clip; every frame the control shows the player's progress as a fill and
// counts the remaining time down. A bubble knows it is the one playing by comparing clips.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Changed.h"

namespace parlevo::platform {
class FrameLoop;
class VoicePlayer;
}

namespace parlevo::chat {

class playAudioMessage {
public:
    static constexpr std::string_view path1 = "icons\\";
    static constexpr std::string_view path2 = "ForAudio";

    // The control of the bubble holding `clip` (a resource name), `clipSeconds` long. It steps itself
    // from the installed frame loop, if any, while it lives.
    playAudioMessage(std::string clip, double clipSeconds);
    ~playAudioMessage();
    playAudioMessage(const playAudioMessage&) = delete;
    playAudioMessage& operator=(const playAudioMessage&) = delete;

    // The tap on the control.
    void clickOnAudioMessage();
    // Follows the shared player: icon, fill and remaining time.
    void frame();
    // The shared player is playing this bubble's clip (the frames are needed).
    bool playing() const;

    std::string clip;
    // The play/pause icon resource: "icons\\" + "play" or "pause" + "ForAudio" + the colour mode.
    std::string icon;
    // Progress fill, 0 to 1; full when nothing has played yet or the clip has ended.
    float fill = 1;
    // The remaining time, "MM:SS".
    std::string remaining;
    // Announces whenever icon, fill or remaining time change.
    platform::Changed changed;

private:
    void setIcon(std::string_view state);
    platform::VoicePlayer* player() const;
    platform::FrameLoop* loop_ = nullptr;
    int callback_ = 0;
};

}  // namespace parlevo::chat
