#pragma once
// The bubble factory of the conversation screen: turns stored message texts into bubbles and date
// labels, live as messages arrive or page by page from the history, and shows the story's
// full-screen pictures.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Changed.h"
#include "chat/Bubble.h"
#include "chat/ListChanges.h"
#include "chat/opacityChange.h"
#include "driver/CsGlobals.h"
#include "driver/StoredMessage.h"
#include "platform/DateTime.h"
#include "scene/ScreenEvents.h"

namespace parlevo::scene {
class Canvas;
}

namespace parlevo::chat {

class InitDialogue final : public scene::ScreenListener {
public:
    enum class Direction : int32_t { Top = 0 };

    // Text widths are widened by this factor.
    static constexpr float ChangeScreen = 1.1f;
    // The line the opening history ends with; drawn live it gets no date label.
    static constexpr std::string_view OpeningHistoryLastLine = driver::CsGlobals::OpeningHistoryLastLine;

    // Registers itself on the canvas as the bubble factory.
    explicit InitDialogue(scene::Canvas& canvas);
    ~InitDialogue() override;

    // scene::ScreenListener: the bubbles of delivered messages, the full-screen pictures, the look.
    void messageShown(int32_t origin, const std::string& text, int32_t messageId, bool group) override;
    void fullScreenShown(const std::string& resource, float seconds, bool zoom) override;
    void modeChanged(int32_t mode) override;
    InitDialogue(const InitDialogue&) = delete;
    InitDialogue& operator=(const InitDialogue&) = delete;

    // Draws one message as it arrives; refuses (and logs) a repeat of the last bubble.
    void createMessage(const std::string& str, int32_t id_dialog, int32_t id_message);
    // Draws one history message: always with its date rule, never refused.
    void createMessageForLoading(const std::string& str, int32_t id_dialog, int32_t id_message);
    // Puts a date label before message idMessage when its day differs from the one before.
    void createLabelWithDate(int32_t idDialog, int32_t idMessage);
    // Draws the last `count` messages of a dialog, oldest first.
    void addContent(int32_t count, int32_t id_dialog);
    // Reloads the open dialog's history with `count` messages, unless all are shown already.
    void ApplyDataTo(int32_t count, Direction direction);
    void ResetCountMessage(int32_t count);
    // The history view scrolled: y is the vertical normalised position (1 top, 0 bottom, beyond
    // while dragged past the ends), entriesDistance the distance in pixels between the first and
    // the last entry as laid out.
    void OnScrollChange(float y, float entriesDistance);
    // The drag was released: older messages are asked for when it pulled far enough.
    void OnDrop();
    // A whole pull beyond the top and release, as a gesture (pull-to-load when allowed).
    void pullLoad();

    // A group chat message as it arrives / from the history.
    void createGroupChatMessage(const std::string& str, int32_t id_dialog, int32_t id_message);
    void createGroupChatMessageLoading(const std::string& str, int32_t id_dialog, int32_t id_message);

    // "HH:MM".
    static std::string getTime(platform::DateTime dateTime);
    // "MM:SS" of a clip length in seconds.
    static std::string getDurationVoiceMessage(double duration);

    // Shows the story picture overlay; `time` is the hold after its growth, seconds.
    void fullScreen(const std::string& path, float time, bool isZoom);
    // Opens a picture resource in a new picture viewer on the canvas (none without viewers).
    void ImageExpand(const std::string& path);

    // Removes every entry (the conversation screen loads another page or dialog).
    void clear();
    // Keeps the first `keep` entries (leaving the conversation).
    void trim(size_t keep);
    // Taps on the entry at that position: the bubble itself (a picture opens the viewer, a link the
    // browser), a news card's read-more line, a group bubble's avatar.
    void tapBubble(size_t index);
    void tapReadMore(size_t index);
    void tapAvatar(size_t index);

    // Puts the templates of a colour mode in place; bubbles already drawn keep theirs.
    void useTemplates(driver::CsGlobals::Mode mode);

    bool isPullTop = true;
    bool _isCanLoadUp = false;
    // Raised when older messages are asked for; the conversation screen sets its handler.
    std::function<void(Direction)> PullLoad = [](Direction) {};
    float pullValue = 0.05f;
    // History messages loaded (the page counter).
    int32_t _countMessage = 0;

    std::string templateVoiceMessage;
    std::string templateSent;
    std::string templateReceived;
    std::string templateReceivedLink;
    std::string templateNews;
    std::string template_image;
    std::string templateDate;
    std::string templateVoiceMessageGroup;
    std::string templateMessageReceivedGroup;
    std::string templateImageGroup;
    std::string templateLinkGroup;

    // The entries, top to bottom. Every change goes through contentChanges: a new bubble is one
    // row inserted at the end.
    std::vector<Bubble> content;
    // Announces every change of content.
    ListChanges contentChanges;
    // Screen size, pixels; the history view is as wide as the screen.
    int32_t screenWidth = 1080;
    int32_t screenHeight = 1920;
    // Announces whenever the entries change.
    platform::Changed changed;

    // The story picture overlay (shown while the canvas points at it).
    opacityChange overlay;

private:
    // Width of the history view, pixels.
    float viewWidth() const;
    bool drawLive(const std::string& str, int32_t id_dialog, int32_t id_message, bool loading);
    void drawGroup(const std::string& str, int32_t id_dialog, int32_t id_message, bool loading);
    void addGroupText(const std::string& str, const driver::StoredMessage& m, int32_t id_dialog, int32_t id_message,
                      bool loading);
    void addGroupPicture(const driver::StoredMessage& m, int32_t id_dialog, int32_t id_message, bool loading);
    void addGroupVoice(const driver::StoredMessage& m, int32_t id_dialog, int32_t id_message, bool loading);
    void place(Bubble b);
    // The viewer variant of the bubbles themselves, which does not log.
    void openViewer(const std::string& path);
    void openInBrowser(const std::string& address);
    scene::Canvas& canvas_;
};

}  // namespace parlevo::chat
