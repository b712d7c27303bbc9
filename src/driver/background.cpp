// The game in the tray: the story plays on out of sight, each dialog's latest line is its
// notification, and the answers it offers can be picked right there.
#include <optional>
#include <utility>

#include "driver/CsGlobals.h"
#include "driver/StoredMessage.h"
#include "driver/mainComposition.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace parlevo::driver {
using platform::Log;

namespace {

const core::NPC* character(int32_t origin) {
    for (const auto& npc : CsGlobals::names)
        if (npc.mId == origin) return &npc;
    return nullptr;
}

}  // namespace

std::string mainComposition::notificationBody(const std::string& stored, bool groupChat, std::string* sender) {
    const StoredMessage read = readPreview(stored, groupChat);
    if (sender) *sender = read.sender;
    switch (read.kind) {
        case StoredMessage::Kind::Picture:
        case StoredMessage::Kind::Voice: return std::string(mediaWord(read.kind));
        case StoredMessage::Kind::Text: {
            // A news card shows its title; a link its address; anything else as it is.
            const StoredMessage card = readStored(stored, groupChat);
            return card.kind == StoredMessage::Kind::News ? card.text : read.text;
        }
        case StoredMessage::Kind::GroupText:
        case StoredMessage::Kind::GroupLink: {
            // The name goes to the summary; what is left starts after the blank that followed it.
            const size_t start = read.text.find_first_not_of(' ');
            return start == std::string::npos ? std::string() : read.text.substr(start);
        }
        default: return read.text;
    }
}

platform::MessageNotification mainComposition::messageNotification(int32_t dialog) {
    platform::MessageNotification n;
    n.dialog = dialog;
    const core::NPC* npc = character(dialog);
    n.summary = npc ? npc->mName : std::string();
    if (const auto it = CsGlobals::allMessage.find(dialog); it != CsGlobals::allMessage.end() && !it->second.empty()) {
        std::string sender;
        n.body = notificationBody(it->second.back(), dialog == GroupChat, &sender);
        // In the group chat the summary also names who wrote.
        if (dialog == GroupChat && !sender.empty()) n.summary += ": " + sender;
    }
    if (npc)
        if (const platform::Resources* resources = platform::current().resources)
            if (const auto file = resources->locate("photos\\" + npc->mName + "Circle")) n.image = file->string();
    if (const CsGlobals::Offer* offer = CsGlobals::offered(dialog)) {
        // The conversation shows the answers in reverse order of their texts, the last on top.
        for (auto a = offer->second.rbegin(); a != offer->second.rend(); ++a) n.answers.push_back(a->first);
    }
    return n;
}

bool mainComposition::isRefusal(const std::string& line) const {
    if (!context) return false;
    for (const auto& record : context->SL().records)
        if (record.IsLock() && !record.LockMessage().empty() && record.LockMessage() == line) return true;
    return false;
}

void mainComposition::notifyDialog(int32_t origin, bool refusal) {
    if (!inBackground_ || !CsGlobals::pushNotification) return;
    platform::Notifications* service = canvas_.platform.notifications;
    if (!service) return;
    platform::MessageNotification n = messageNotification(origin);
    if (refusal) {
        // The reason stays in view on its own; the question comes again in the dialog's notification.
        n.separate = true;
        n.answers.clear();
    }
    service->showMessage(n);
}

void mainComposition::onBackground() {
    if (inBackground_) return;
    // Coming from a pause, the story first catches up with what the pause announced, as on an opening.
    if (!running_) onFocus(true);
    inBackground_ = true;
    // Out of sight the player looks at no dialog: what arrives counts as unread. The return opens
    // the dialog that was open.
    backgroundDialog_ = CsGlobals::currentDialog >= 0 ? CsGlobals::currentDialog.get() : -1;
    if (backgroundDialog_ >= 0) CsGlobals::currentDialog = -1;
    Log::debug("IN THE TRAY");
    if (context) context->addMinimization();
    // The player may log out while the game is in the tray.
    saveProgress(ProgressName);
}

void mainComposition::reopenDialog() {
    inBackground_ = false;
    const int32_t dialog = std::exchange(backgroundDialog_, -1);
    if (dialog < 0 || !CsGlobals::allMessage.contains(dialog)) return;
    openDialog(dialog);
}

void mainComposition::openDialog(int32_t dialog) {
    // The settings or achievements in front go first, as their back button would take them away.
    if (CsGlobals::currentDialog == -2) canvas_.screens.tell([](scene::ScreenListener& s) { s.settingsClosed(); });
    if (CsGlobals::currentDialog == -3) canvas_.screens.tell([](scene::ScreenListener& s) { s.achievementsClosed(); });
    CsGlobals::currentDialog = dialog;
    canvas_.screens.tell([dialog](scene::ScreenListener& s) { s.dialogChanged(dialog); });
}

void mainComposition::leaveBackground() {
    reopenDialog();
    setUnreadMessages();
    reloadDialogList();
    if (context) context->addMaximization();
    // What the notifications said is in the dialogs now.
    if (platform::Notifications* n = canvas_.platform.notifications) n->cancelAll();
    Log::debug("OPEN AGAIN");
}

void mainComposition::onQuit() {
    for (const auto& [origin, timer] : typingInfo.currentDialogue) typingInfo.typingDialogue[origin] = false;
    stopAllTasks();
    running_ = false;
    inBackground_ = false;
    Log::debug("QUIT");
    if (context) context->addMinimization();
    // Nothing is planned that a closed program could not show, and no notification stays whose
    // answers nobody would hear.
    if (platform::Notifications* n = canvas_.platform.notifications) n->cancelAll();
    schedule.clear();
    saveProgress(ProgressName);
}

void mainComposition::openFromNotification(int32_t dialog) {
    if (!CsGlobals::allMessage.contains(dialog)) return;
    if (inBackground_) {
        backgroundDialog_ = dialog;
        return;
    }
    openDialog(dialog);
}

bool mainComposition::answerFromNotification(int32_t dialog, const std::string& answer) {
    platform::Notifications* service = canvas_.platform.notifications;
    const std::optional<int32_t> state = storeAnswer(dialog, answer);
    if (!state) {
        // The dialog moved on since the notification was shown: it shows what stands now.
        Log::info("An answer from a notification that the dialog no longer offers: " + answer);
        notifyDialog(dialog);
        return false;
    }
    if (answeredFromNotification) answeredFromNotification(dialog, answer, *state);
    if (dialog == CsGlobals::currentDialog) openDialog(dialog);
    reloadDialogList();
    // What the partner says next, a refusal too, comes as a new notification.
    if (service) service->closeMessage(dialog);
    saveProgress(ProgressName);
    return true;
}

void mainComposition::hearNotifications() {
    platform::Notifications* service = canvas_.platform.notifications;
    if (!service) return;
    service->onOpen = [this](int32_t dialog) { openFromNotification(dialog); };
    service->onAnswer = [this](int32_t dialog, const std::string& answer) { answerFromNotification(dialog, answer); };
}

void mainComposition::stopHearingNotifications() {
    if (platform::Notifications* service = canvas_.platform.notifications) {
        service->onOpen = nullptr;
        service->onAnswer = nullptr;
    }
}

}  // namespace parlevo::driver
