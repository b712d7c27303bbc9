/*
 * Ties one bubble's control to the shared voice player. Taps change the player and the icon at
 * once; frame then reads clip, position and length back, so a switch to another clip or the end of
 * this one shows here too. Comparing clip names decides whether the player's state belongs to this
 * bubble.
 */
#include "chat/playAudioMessage.h"

#include <utility>

#include "chat/InitDialogue.h"
#include "chat/templateName.h"
#include "driver/CsGlobals.h"
#include "platform/Platform.h"

namespace parlevo::chat {

playAudioMessage::playAudioMessage(std::string c, double clipSeconds)
    : clip(std::move(c)), remaining(InitDialogue::getDurationVoiceMessage(clipSeconds)) {
    setIcon("play");
    loop_ = platform::current().frameLoop;
    if (loop_) callback_ = loop_->addFrameCallback([this](double) { frame(); }, [this] { return playing(); });
}

playAudioMessage::~playAudioMessage() {
    // The callbacks capture this, so they have to go before the object does.
    if (loop_) loop_->removeFrameCallback(callback_);
}

platform::VoicePlayer* playAudioMessage::player() const {
    platform::Audio* audio = platform::current().audio;
    return audio ? &audio->voice() : nullptr;
}

bool playAudioMessage::playing() const {
    const platform::VoicePlayer* voice = player();
    return voice && voice->clip() == clip && voice->isPlaying();
}

void playAudioMessage::setIcon(std::string_view state) {
    std::string name(path1);
    name += state;
    name += path2;
    name += modeName(driver::CsGlobals::mode);
    // frame calls this over and over, so an unchanged name stays silent; a new colour mode alters
    // the name and gets through.
    if (name == icon) return;
    icon = std::move(name);
    changed.announce();
}

void playAudioMessage::clickOnAudioMessage() {
    platform::VoicePlayer* voice = player();
    if (!voice) return;
    if (voice->clip() != clip) {
        voice->stop();
        voice->play(clip);
        setIcon("pause");
    } else if (voice->isPlaying()) {
        voice->pause();
        setIcon("play");
    } else {
        // At position 0 there is nothing to resume, so the clip starts afresh.
        if (voice->position() == 0)
            voice->play(clip);
        else
            voice->resume();
        setIcon("pause");
    }
}

void playAudioMessage::frame() {
    const platform::VoicePlayer* voice = player();
    if (!voice || voice->clip().empty()) return;
    if (voice->clip() != clip) {
        setIcon("play");
        return;
    }
    const double length = voice->length();
    const double position = voice->position();
    const double share = length > 0 ? position / length : 0;
    // 5 seconds into a 20 second clip the fill is 0.25 with 15 seconds left; position 0 or a
    // length of 0 gives a full one.
    const float nextFill = share == 0 ? 1.0f : static_cast<float>(share);
    std::string nextRemaining = InitDialogue::getDurationVoiceMessage(length - position);
    if (nextFill != fill || nextRemaining != remaining) {
        fill = nextFill;
        remaining = std::move(nextRemaining);
        changed.announce();
    }
    setIcon(voice->isPlaying() ? "pause" : "play");
}

}  // namespace parlevo::chat
