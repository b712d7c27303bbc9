/*
 * Fills the conversation screen from the shared state in CsGlobals and turns taps into stored
 * answers. Opening a dialog rebuilds history, header and buttons in one pass; a tap stores the
 * answer first, and only then are the buttons removed and the message drawn. Screen events are
 * obeyed only while the canvas points to this controller. The scroll and the canvas are held by
 * reference and used even in the destructor, so both must outlive it.
 */
#include "chat/Controller_Dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chat/InitListOfDialog.h"
#include "chat/templateName.h"
#include "driver/StoredMessage.h"
#include "driver/mainComposition.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "scene/Canvas.h"
#include "core/StoryNames.h"

namespace parlevo::chat {
namespace {

using driver::CsGlobals;

constexpr int32_t GroupChat = core::story::GroupChat;
constexpr int32_t EndGameDialog = 15;

const core::NPC* character(int32_t origin) {
    for (const auto& npc : CsGlobals::names)
        if (npc.mId == origin) return &npc;
    return nullptr;
}

// What leaving the conversation does once it has slid out of view.
platform::Task afterLeaving(scene::Canvas& canvas, InitDialogue& scroll) {
    // The wait gives the conversation time to slide away, so the trimming is not seen. The
    // coroutine holds plain references, which is why the destructor stops it.
    co_await platform::WaitForSeconds{0.2};
    if (canvas.listOfDialogs) canvas.listOfDialogs->loadList();
    scroll.trim(50);
}

}  // namespace

Controller_Dialog::Controller_Dialog(scene::Canvas& canvas, InitDialogue& scroll) : _scroll(scroll), canvas_(canvas) {
    useTemplates(CsGlobals::mode);
    status = "В сети";
    _scroll.PullLoad = [this](InitDialogue::Direction direction) { onPullLoad(direction); };
    canvas_.dialogue = this;
    canvas_.screens.add(this);
}

Controller_Dialog::~Controller_Dialog() {
    if (scheduler_) scheduler_->stopAll(this);
    // The earlier handler captured this; a pull after destruction would otherwise call into a dead
    // object.
    _scroll.PullLoad = [](InitDialogue::Direction) {};
    canvas_.screens.remove(this);
    if (canvas_.dialogue == this) canvas_.dialogue = nullptr;
}

void Controller_Dialog::dialogChanged(int32_t dialog) {
    if (canvas_.dialogue == this) load(dialog);
}

void Controller_Dialog::statusChanged(const std::string& text) {
    if (canvas_.dialogue == this) setStatus(text);
}

void Controller_Dialog::modeChanged(int32_t mode) {
    if (canvas_.dialogue == this) useTemplates(static_cast<CsGlobals::Mode>(mode));
}

const std::string* Controller_Dialog::shownStatus() const { return canvas_.dialogue == this ? &status : nullptr; }

void Controller_Dialog::useTemplates(CsGlobals::Mode mode) { template_answer = templateName("answer", mode); }

AnswerButton Controller_Dialog::makeButton(const std::string& text, int32_t dialog) const {
    AnswerButton b;
    b.templateName = template_answer;
    b.text = text;
    b.dialog = dialog;
    b.width = static_cast<float>(screenWidth);
    // The cast drops the fraction: a height of 1920 gives 28.8, so 28 pixels.
    b.paddingTop = static_cast<int32_t>(static_cast<float>(screenHeight) * 0.015f);
    b.paddingBottom = b.paddingTop;
    return b;
}

void Controller_Dialog::removeAnswers() {
    if (answers.empty()) return;
    // The clearing runs inside erase(), so that whoever follows answerChanges learns of the same
    // range that leaves the vector.
    answerChanges.erase(0, answers.size(), [this] { answers.clear(); });
    changed.announce();
}

std::vector<std::string> Controller_Dialog::storyOrder(int32_t thread, const std::map<std::string, int32_t>& offered) const {
    // An empty list from the driver counts as no known order. The fallback walks the map, so the
    // answers then come sorted by their text.
    if (canvas_.driver)
        if (std::vector<std::string> listed = canvas_.driver->answerOrder(thread, offered); !listed.empty()) return listed;
    std::vector<std::string> texts;
    for (const auto& [text, next] : offered) texts.push_back(text);
    return texts;
}

void Controller_Dialog::load(int32_t id_dialog) {
    CsGlobals::AddUnreadMessage(id_dialog, 0);
    if (canvas_.driver) canvas_.driver->setUnreadMessages();
    CsGlobals::currentDialog = id_dialog;

    const auto* npc = character(id_dialog);
    avatar = npc ? "photos\\" + npc->mName + "Circle" : std::string();

    const auto messages = CsGlobals::allMessage.find(id_dialog);
    const auto n = messages == CsGlobals::allMessage.end() ? 0 : static_cast<int32_t>(messages->second.size());
    // The first page never asks for more than is stored: 60 messages give 25, 7 give 7, and a
    // dialog without an entry gives 0.
    count_current = std::min(count, n);
    _scroll.clear();
    _scroll.ResetCountMessage(count);
    _scroll.addContent(count_current, id_dialog);

    if (npc) name = npc->mName;

    std::string typing;
    // A typing line wins over the online status; an empty one is ignored. A partner never recorded
    // as seen is passed on with a default DateTime.
    if (canvas_.driver && canvas_.driver->isTyping(id_dialog, typing) && !typing.empty()) {
        status = typing;
    } else {
        const auto seen = CsGlobals::lastSeen.find(id_dialog);
        status = CsGlobals::partnerStatus(platform::now(), seen == CsGlobals::lastSeen.end() ? platform::DateTime() : seen->second,
                               id_dialog);
    }

    std::vector<AnswerButton> buttons;
    if (const CsGlobals::Offer* offer = CsGlobals::offered(id_dialog)) {
        // Top to bottom as the story lists them.
        for (const std::string& answer : storyOrder(offer->first, offer->second))
            buttons.push_back(makeButton(answer, id_dialog));
    } else if (id_dialog == EndGameDialog && CsGlobals::endGame) {
        // Reached only when this dialog has no offer and the game has ended, so the support button
        // stands alone.
        auto support = makeButton(std::string(SupportButtonText), id_dialog);
        support.support = true;
        buttons.insert(buttons.begin(), support);
    }
    // Runs even when nothing is offered: the empty list then takes away the buttons of the dialog
    // shown before.
    answerChanges.assign(answers, std::move(buttons));
    changed.announce();
    loaded.announce();
}


void Controller_Dialog::TaskOnClick(const std::string& answer, int32_t id_dialog) {
    // A refused answer leaves buttons, history and list untouched, so a second tap on an outdated
    // button does no harm.
    if (!driver::mainComposition::storeAnswer(id_dialog, answer)) return;
    // Only the conversation in front draws the answer; another one shows it when it is opened.
    if (id_dialog == CsGlobals::currentDialog) {
        removeAnswers();
        // The answer just stored is the last message, so its index is the size less one: as the
        // third message it gets 2.
        _scroll.createMessage(CsGlobals::allMessage[id_dialog].back(), id_dialog,
                              static_cast<int32_t>(CsGlobals::allMessage[id_dialog].size()) - 1);
    }
    if (canvas_.listOfDialogs) canvas_.listOfDialogs->loadList();
}

void Controller_Dialog::tapAnswer(size_t index) {
    if (index >= answers.size()) return;
    const AnswerButton button = answers[index];  // the tap takes the buttons away
    if (button.support)
        ChooseSupporting();
    else
        TaskOnClick(button.text, button.dialog);
}

void Controller_Dialog::tapAnswer(const std::string& text) {
    // With equal texts the first button from the top is taken. The loop must end after the tap,
    // which may have emptied the vector.
    for (size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].text == text) {
            tapAnswer(i);
            return;
        }
    }
}

void Controller_Dialog::ChooseSupporting() {
    platform::Log::debug("Click Support Project");
    // The popup's action gets its own copy of the address, so it needs nothing of this controller
    // when it runs later.
    const std::string address = patreonAddress;
    platform::alerts().show("Готовы поддержать проект?", "Тогда оформите платеж через систему Patreon.",
                            {{"Поддержать",
                              [address] {
                                  platform::Log::debug("Patreon");
                                  platform::browser().open(address);
                              }},
                             {"Нет уж, спасибо", [] { platform::Log::debug("Нет уж, спасибо"); }}});
}

void Controller_Dialog::back() {
    // Kept so that the destructor stops the task on the scheduler that started it; it stays null
    // if back() was never called.
    scheduler_ = &platform::scheduler();
    scheduler_->start(this, afterLeaving(canvas_, _scroll));
    CsGlobals::currentDialog = -1;
    changed.announce();
}

void Controller_Dialog::setStatus(const std::string& text) {
    // An unchanged text is not announced, which spares listeners a needless redraw.
    if (status == text) return;
    status = text;
    changed.announce();
}

void Controller_Dialog::onPullLoad(InitDialogue::Direction direction) {
    // The total grows, not the step: after a first page of 25 the scroll is asked for 45, then 65.
    count_current += 20;
    _scroll.ApplyDataTo(count_current, direction);
}

}  // namespace parlevo::chat
