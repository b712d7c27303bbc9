#include "chat/Controller_Dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chat/InitListOfDialog.h"
#include "chat/templateName.h"
#include "core/AState.h"
#include "core/gameContext.h"
#include "core/thread.h"
#include "driver/StoredMessage.h"
#include "driver/mainComposition.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "scene/Canvas.h"

namespace parlevo::chat {
namespace {

using driver::CsGlobals;

constexpr int32_t GroupChat = 9;
constexpr int32_t EndGameDialog = 15;

const core::NPC* character(int32_t origin) {
    for (const auto& npc : CsGlobals::names)
        if (npc.mId == origin) return &npc;
    return nullptr;
}

// What leaving the conversation does once it has slid out of view.
platform::Task afterLeaving(scene::Canvas& canvas, InitDialogue& scroll) {
    co_await platform::WaitForSeconds{0.2};
    if (canvas.listOfDialogs) canvas.listOfDialogs->loadList();
    scroll.trim(50);
}

std::string twoDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

}  // namespace

Controller_Dialog::Controller_Dialog(scene::Canvas& canvas, InitDialogue& scroll) : _scroll(scroll), canvas_(canvas) {
    useTemplates(CsGlobals::mode);
    status = "В сети";
    _scroll.PullLoad = [this](InitDialogue::Direction direction) { onPullLoad(direction); };
    canvas_.dialogue = this;
}

Controller_Dialog::~Controller_Dialog() {
    if (scheduler_) scheduler_->stopAll(this);
    _scroll.PullLoad = [](InitDialogue::Direction) {};
    if (canvas_.dialogue == this) canvas_.dialogue = nullptr;
}

void Controller_Dialog::useTemplates(CsGlobals::Mode mode) { template_answer = templateName("answer", mode); }

AnswerButton Controller_Dialog::makeButton(const std::string& text, int32_t dialog) const {
    AnswerButton b;
    b.templateName = template_answer;
    b.text = text;
    b.dialog = dialog;
    b.width = static_cast<float>(screenWidth);
    b.paddingTop = static_cast<int32_t>(static_cast<float>(screenHeight) * 0.015f);
    b.paddingBottom = b.paddingTop;
    return b;
}

void Controller_Dialog::removeAnswers() {
    if (answers.empty()) return;
    answerChanges.erase(0, answers.size(), [this] { answers.clear(); });
    changed.announce();
}

namespace {

// The texts of a choice state when they are exactly the answers offered.
std::optional<std::vector<std::string>> listedAnswers(const core::AState* state, const std::map<std::string, int32_t>& offered) {
    const auto* choice = dynamic_cast<const core::stateChoice*>(state);
    if (!choice) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& c : choice->mChoices) {
        std::string text(c.mText);
        if (!offered.contains(text)) return std::nullopt;
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
    }
    if (texts.size() != offered.size()) return std::nullopt;
    return texts;
}

}  // namespace

std::vector<std::string> Controller_Dialog::storyOrder(int32_t thread, const std::map<std::string, int32_t>& offered) const {
    // The store keeps the answers by their text; the story's choice state that offers exactly these
    // (the thread's current one first) knows their order.
    if (core::gameContext* context = canvas_.composition ? canvas_.composition->Context() : nullptr) {
        if (const core::thread* th = context->getThreadByID(thread)) {
            if (auto listed = listedAnswers(th->state(th->MCurrentState()), offered)) return *listed;
            for (const auto& [id, state] : th->MIDToIState())
                if (auto listed = listedAnswers(state ? state->storyState() : nullptr, offered)) return *listed;
        }
    }
    std::vector<std::string> texts;
    for (const auto& [text, next] : offered) texts.push_back(text);
    return texts;
}

void Controller_Dialog::load(int32_t id_dialog) {
    CsGlobals::AddUnreadMessage(id_dialog, 0);
    if (canvas_.composition) canvas_.composition->setUnreadMessages();
    CsGlobals::currentDialog = id_dialog;

    const auto* npc = character(id_dialog);
    avatar = npc ? "photos\\" + npc->mName + "Circle" : std::string();

    const auto messages = CsGlobals::allMessage.find(id_dialog);
    const auto n = messages == CsGlobals::allMessage.end() ? 0 : static_cast<int32_t>(messages->second.size());
    count_current = std::min(count, n);
    _scroll.clear();
    _scroll.ResetCountMessage(count);
    _scroll.addContent(count_current, id_dialog);

    if (npc) name = npc->mName;

    std::string typing;
    if (canvas_.composition && canvas_.composition->isTyping(id_dialog, typing) && !typing.empty()) {
        status = typing;
    } else {
        const auto seen = CsGlobals::lastSeen.find(id_dialog);
        status = getStatusUser(platform::now(), seen == CsGlobals::lastSeen.end() ? platform::DateTime() : seen->second,
                               id_dialog);
    }

    std::vector<AnswerButton> buttons;
    const auto choices = CsGlobals::allCurrentChoices.find(id_dialog);
    if (choices != CsGlobals::allCurrentChoices.end() && !choices->second.empty()) {
        // Top to bottom as the story lists them.
        for (const std::string& answer : storyOrder(choices->second.begin()->first, choices->second.begin()->second))
            buttons.push_back(makeButton(answer, id_dialog));
    } else if (id_dialog == EndGameDialog && CsGlobals::endGame) {
        auto support = makeButton(std::string(SupportButtonText), id_dialog);
        support.support = true;
        buttons.insert(buttons.begin(), support);
    }
    answerChanges.assign(answers, std::move(buttons));
    changed.announce();
    loaded.announce();
}

std::string Controller_Dialog::getStatusUser(platform::DateTime nowTime, platform::DateTime lastSeenTime,
                                             int32_t idDialog) {
    if (idDialog == GroupChat) return getStatusGroupChat(nowTime, lastSeenTime);
    const double s = nowTime.secondsSince(lastSeenTime);
    const double minutes = s / 60;
    const auto now = nowTime.local();
    const auto seen = lastSeenTime.local();
    const std::string at = twoDigits(seen.hour) + ":" + twoDigits(seen.minute);

    if (now.year != seen.year) return "был(а) в сети очень давно";
    if (minutes <= 5) return "В сети";
    if (minutes <= 59)
        return "был(а) в сети " + std::to_string(static_cast<int64_t>(std::floor(minutes)) % 60) + " минут назад";
    if (minutes <= 119) return "был(а) в сети час назад";
    if (minutes <= 179) return "был(а) в сети два часа назад";
    if (minutes <= 239) return "был(а) в сети три часа назад";
    constexpr double Day = 86400;
    if (s < Day && now.day == seen.day) return "был(а) в сети в " + at;
    if ((s < Day && now.day != seen.day) || (s < 2 * Day && nowTime.addDays(-1).local().day == seen.day))
        return "был(а) в сети вчера в " + at;
    return "был(а) в сети " + std::to_string(seen.day) + " " + std::string(CsGlobals::monthName(seen.month)) + " в " +
           at;
}

std::string Controller_Dialog::getStatusGroupChat(platform::DateTime nowTime, platform::DateTime lastSeenTime) {
    return nowTime.secondsSince(lastSeenTime) <= 5 * 60 ? "3 участника, 3 в сети" : "3 участника, 2 в сети";
}

void Controller_Dialog::TaskOnClick(const std::string& answer, int32_t id_dialog) {
    const auto choices = CsGlobals::allCurrentChoices.find(id_dialog);
    if (choices == CsGlobals::allCurrentChoices.end() || choices->second.empty()) return;
    const int32_t thread = choices->second.begin()->first;
    const auto& offered = choices->second.begin()->second;
    const auto chosen = offered.find(answer);
    if (chosen == offered.end()) return;
    const int32_t next = chosen->second;

    removeAnswers();
    const std::string message = driver::storedSent(answer);
    CsGlobals::StoreMessage(id_dialog, message, platform::now());
    _scroll.createMessage(message, id_dialog, static_cast<int32_t>(CsGlobals::allMessage[id_dialog].size()) - 1);

    CsGlobals::answer[thread] = next;
    CsGlobals::allCurrentChoices.erase(id_dialog);
    auto& dialogs = CsGlobals::allDialogs;
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), id_dialog), dialogs.end());
    dialogs.push_back(id_dialog);

    if (CsGlobals::soundNotification) platform::audio().playSound(std::string(driver::mainComposition::MessageSound));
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
    for (size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].text == text) {
            tapAnswer(i);
            return;
        }
    }
}

void Controller_Dialog::ChooseSupporting() {
    platform::Log::debug("Click Support Project");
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
    scheduler_ = &platform::scheduler();
    scheduler_->start(this, afterLeaving(canvas_, _scroll));
    CsGlobals::currentDialog = -1;
    changed.announce();
}

void Controller_Dialog::setStatus(const std::string& text) {
    if (status == text) return;
    status = text;
    changed.announce();
}

void Controller_Dialog::onPullLoad(InitDialogue::Direction direction) {
    count_current += 20;
    _scroll.ApplyDataTo(count_current, direction);
}

}  // namespace parlevo::chat
