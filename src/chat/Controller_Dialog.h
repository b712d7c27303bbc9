#pragma once
// The conversation screen: the header with the partner's name, avatar and online status, the
// history drawn by the bubble factory, and the answer buttons the story offers in this dialog.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Changed.h"
#include "chat/AnswerButton.h"
#include "chat/InitDialogue.h"
#include "chat/ListChanges.h"
#include "driver/CsGlobals.h"
#include "platform/DateTime.h"
#include "settings/Links.h"
#include "scene/ScreenEvents.h"

namespace parlevo::platform {
class Scheduler;
}
namespace parlevo::scene {
class Canvas;
}

namespace parlevo::chat {

class Controller_Dialog final : public scene::ScreenListener {
public:
    static constexpr std::string_view SupportButtonText = "Поддержать проект";

    // Registers itself on the canvas as the conversation screen, shows "В сети" and takes the pull-
    // to-load requests of its bubble factory.
    Controller_Dialog(scene::Canvas& canvas, InitDialogue& scroll);
    ~Controller_Dialog() override;

    // scene::ScreenListener: the open dialog, its header line, the look.
    void dialogChanged(int32_t dialog) override;
    void statusChanged(const std::string& text) override;
    void modeChanged(int32_t mode) override;
    const std::string* shownStatus() const override;
    Controller_Dialog(const Controller_Dialog&) = delete;
    Controller_Dialog& operator=(const Controller_Dialog&) = delete;

    // Shows a dialog: marks it read, makes it current, draws its last page of history, the header
    // and the answer buttons.
    void load(int32_t id_dialog);
    // The player picks an answer: it is drawn and stored as the player's message and recorded for
    // the thread that asked. Nothing happens when the dialog no longer offers that answer.
    void TaskOnClick(const std::string& answer, int32_t id_dialog);
    // A tap on the answer button at that position from the top, or on the button with that text.
    void tapAnswer(size_t index);
    void tapAnswer(const std::string& text);
    // The support popup.
    void ChooseSupporting();
    // The header's back button: the dialog list becomes current; 0.2 seconds later, when the
    // conversation has slid away, the list is rebuilt and the history trimmed to its first 50 entries.
    void back();
    // Sets the header status line (typing steps, a new message, resume).
    void setStatus(const std::string& text);
    // Older messages were asked for: 20 more.
    void onPullLoad(InitDialogue::Direction direction);
    // Puts the answer template of a colour mode in place; the next load uses it.
    void useTemplates(driver::CsGlobals::Mode mode);

    std::string template_answer;
    InitDialogue& _scroll;
    // Size of the first page of history.
    int32_t count = 25;
    // History messages currently asked for.
    int32_t count_current = 0;

    // Header: the partner's name, round avatar resource and status line.
    std::string name;
    std::string avatar;
    std::string status;
    // Answer buttons, top to bottom. Every change goes through answerChanges.
    std::vector<AnswerButton> answers;
    // Announces every change of answers.
    ListChanges answerChanges;
    // The page the "Поддержать" action opens.
    std::string patreonAddress = settings::supportPageAddress();
    // Screen size, pixels.
    int32_t screenWidth = 1080;
    int32_t screenHeight = 1920;
    // Announces whenever the header or the buttons change.
    platform::Changed changed;
    // After load(): a dialog was opened, or drawn again, from its newest messages.
    platform::Changed loaded;

private:
    void removeAnswers();
    AnswerButton makeButton(const std::string& text, int32_t dialog) const;
    // The offered answers in the order of the story's choice state that offers them; in the
    // store's (text) order when the story is not at hand.
    std::vector<std::string> storyOrder(int32_t thread, const std::map<std::string, int32_t>& offered) const;
    scene::Canvas& canvas_;
    // Runs the delayed part of leaving; stopped when the screen goes away.
    platform::Scheduler* scheduler_ = nullptr;
};

}  // namespace parlevo::chat
