/*
 * Builds the list of conversations and keeps it current. loadList takes the order from setLine,
 * fills one row per dialog and replaces the old rows in one go, while previewChanged alters a
 * single row without reordering. Canvas events are acted on while canvas_.listOfDialogs points at
 * this instance. A tap goes the other way: tapRow finds the row, and TaskOnClick turns its name
 * into a dialog number, stores it in CsGlobals::currentDialog and has the conversation screen load
 * it.
 */
#include "chat/InitListOfDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "chat/Controller_Dialog.h"
#include "chat/calculateLines.h"
#include "chat/templateName.h"
#include "driver/StoredMessage.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "scene/Canvas.h"
#include "core/StoryNames.h"

namespace parlevo::chat {
namespace {

using driver::CsGlobals;

constexpr int32_t GroupChat = core::story::GroupChat;

const core::NPC* character(int32_t origin) {
    for (const auto& npc : CsGlobals::names)
        if (npc.mId == origin) return &npc;
    return nullptr;
}

bool isUnread(int32_t origin) {
    // find does not insert, so asking about an unknown dialog leaves the shared table as it was;
    // no entry and a value of 0 both mean read.
    const auto it = CsGlobals::unreadMessage.find(origin);
    return it != CsGlobals::unreadMessage.end() && it->second != 0;
}

// The colour a group sender's name takes in the list, where the participants are not told apart.
std::string_view neutralColour() {
    switch (CsGlobals::mode) {
        case CsGlobals::Mode::Night: return "C8C8C8";
        case CsGlobals::Mode::Special: return "D2D2D2";
        case CsGlobals::Mode::Classic: break;
    }
    return "323232";
}

std::string_view mediaWord(const driver::StoredMessage& m) { return driver::mediaWord(m.kind); }

// The sender in the neutral colour, a line break and what was sent.
std::string groupMediaPreview(const driver::StoredMessage& m) {
    return driver::nameTag(m.sender, neutralColour()) + "\n" + std::string(mediaWord(m));
}

std::string twoDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

std::string hoursMinutes(platform::DateTime t) {
    const auto l = t.local();
    return twoDigits(l.hour) + ":" + twoDigits(l.minute);
}

}  // namespace

InitListOfDialog::InitListOfDialog(scene::Canvas& canvas) : canvas_(canvas) {
    useTemplates(CsGlobals::mode);
    canvas_.listOfDialogs = this;
    canvas_.screens.add(this);
}

InitListOfDialog::~InitListOfDialog() {
    canvas_.screens.remove(this);
    if (canvas_.listOfDialogs == this) canvas_.listOfDialogs = nullptr;
}

void InitListOfDialog::previewChanged(int32_t dialog, const std::string& text) {
    // A dialog without a row gives a position equal to the row count, which setRowPreview ignores.
    if (canvas_.listOfDialogs == this) setRowPreview(getNumberOfDialog(dialog), text);
}

bool InitListOfDialog::showsDialogList() const { return canvas_.listOfDialogs == this; }

void InitListOfDialog::listChanged() {
    if (canvas_.listOfDialogs == this) loadList();
}

void InitListOfDialog::modeChanged(int32_t mode) {
    if (canvas_.listOfDialogs != this) return;
    // Must precede loadList, which copies the template names into the new rows.
    useTemplates(static_cast<CsGlobals::Mode>(mode));
    loadList();
}

void InitListOfDialog::useTemplates(CsGlobals::Mode mode) {
    template_dialog = templateName("DialogueInList", mode);
    templateDialogWithoutLine = templateName("DialogueInListWithoutLine", mode);
    templateUnreadDialog = templateName("UnreadDialogueInList", mode);
    templateUnreadWithLine = templateName("UnreadDialogueWithLine", mode);
}

std::vector<int32_t> InitListOfDialog::setLine() {
    std::vector<std::pair<int32_t, platform::DateTime>> withMessages;
    std::vector<int32_t> empty;
    for (const auto& [origin, times] : CsGlobals::allTime) {
        if (times.empty())
            empty.push_back(origin);
        else
            withMessages.emplace_back(origin, times.back());
    }
    // Oldest last message first, dialogs without messages at the end; loadList walks this
    // backwards. With A at 10:00, B at 12:00 and C empty, the order is A, B, C and the screen
    // shows C, B, A from the top.
    std::stable_sort(withMessages.begin(), withMessages.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<int32_t> order;
    order.reserve(withMessages.size() + empty.size());
    for (const auto& entry : withMessages) order.push_back(entry.first);
    order.insert(order.end(), empty.begin(), empty.end());
    return order;
}

float InitListOfDialog::textAreaWidth() const {
    // The avatar holder of a row is the avatar plus 15 pixels; the avatar grows with the font.
    const auto& ps = CsGlobals::platformSettings;
    // Both steps cut off fractions. With font size 40 and coefficient 1 the avatar is 170 wide, so
    // a 1080-pixel screen leaves 1080 - 185 = 895 for text.
    const auto d = static_cast<int32_t>(CsGlobals::FontCoefficient * static_cast<float>(ps.FontSizeText));
    const auto avatar = static_cast<int32_t>(static_cast<float>(d) * 4.25f);
    return static_cast<float>(screenWidth - (avatar + 15));
}

void InitListOfDialog::loadList() {
    std::vector<DialogRow> next;
    const auto order = setLine();
    const float w = textAreaWidth();
    // The test reads i before lowering it, so the body sees the last index down to 0 and does not
    // run for an empty order; a test of i >= 0 would never fail on an unsigned index.
    for (size_t i = order.size(); i-- > 0;) {
        const int32_t k = order[i];
        const bool below = i > 0;
        const bool unread = isUnread(k);
        // As the walk is backwards, order[i - 1] is the row directly below on the screen. The
        // bottom row has none and gets the same template as one above a read dialog.
        const bool belowUnread = below && isUnread(order[i - 1]);

        DialogRow row;
        row.origin = k;
        row.unread = unread;
        if (unread)
            row.templateName = belowUnread ? templateUnreadWithLine : templateUnreadDialog;
        else
            row.templateName = belowUnread ? templateDialogWithoutLine : template_dialog;
        if (const auto* npc = character(k)) {
            row.avatar = "photos\\" + npc->mName + "Circle";
            row.name = npc->mName;
        } else {
            row.name = "error";
        }
        row.preview = shownText(previewText(k));
        row.nameWidth = w / 3;
        row.previewWidth = w;
        row.time = timeText(k);
        next.push_back(std::move(row));
    }
    // The new rows are built in full beside the old ones, which stay in place until this call.
    rowChanges.assign(rows, std::move(next));
    changed.announce();
}

std::string InitListOfDialog::previewText(int32_t origin) const {
    const auto it = CsGlobals::allMessage.find(origin);
    if (it == CsGlobals::allMessage.end() || it->second.empty()) return {};
    // A typing notice outranks the stored message, but a dialog with no messages has already
    // returned an empty preview.
    if (canvas_.driver) {
        std::string typing;
        if (canvas_.driver->isTyping(origin, typing) && !typing.empty()) return typing;
    }
    const std::string& m = it->second.back();
    const driver::StoredMessage read = driver::readPreview(m, origin == GroupChat);
    switch (read.kind) {
        case driver::StoredMessage::Kind::Sent:
            return read.text;
        case driver::StoredMessage::Kind::Picture:
        case driver::StoredMessage::Kind::Voice:
            // Without a sender just the word for the medium is shown; with one, the name stands on
            // a line above it.
            return read.sender.empty() ? std::string(mediaWord(read)) : groupMediaPreview(read);
        case driver::StoredMessage::Kind::GroupText:
            // In the list the participants are not told apart by colour.
            return driver::nameTag(read.sender, neutralColour()) + read.text;
        default:
            return shownText(m);
    }
}

std::string InitListOfDialog::getLastMessageInGroup(const std::string& inputStr) {
    return groupMediaPreview(driver::readGroupMediaPreview(inputStr));
}

std::string InitListOfDialog::timeText(int32_t origin) {
    const auto now = platform::now();
    const auto it = CsGlobals::allTime.find(origin);
    if (it == CsGlobals::allTime.end() || it->second.empty()) return hoursMinutes(now);
    const auto t = it->second.back();
    // Full 24-hour spans count: 11 hours shows the message's time even across midnight, 30 hours
    // gives "вчера", 3 days the short weekday, and 7 days or more the numeric date.
    const auto days = static_cast<int64_t>(std::trunc(now.secondsSince(t) / 86400.0));
    if (days == 0) return hoursMinutes(t);
    if (days == 1) return "вчера";
    const auto l = t.local();
    if (days > 6) return twoDigits(l.day) + "." + twoDigits(l.month) + "." + std::to_string(l.year);
    return std::string(CsGlobals::shortDayName(l.dayOfWeek));
}

int32_t InitListOfDialog::getNumberOfDialog(int32_t currentOrigin) const {
    const auto count = static_cast<int32_t>(rows.size());
    const auto* npc = character(currentOrigin);
    // The row count serves as "not found", both for an unknown character and for one without a
    // row, so callers must check the range before indexing.
    if (!npc) return count;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == npc->mName) return static_cast<int32_t>(i);
    return count;
}

void InitListOfDialog::TaskOnClick(const std::string& name) {
    platform::Log::debug(name);
    int32_t id = 0;
    for (const auto& npc : CsGlobals::names) {
        if (npc.mName == name) {
            id = npc.mId;
            break;
        }
    }
    // Set before load, so code that reads the current dialog during the opening already sees the
    // new one.
    CsGlobals::currentDialog = id;
    if (canvas_.dialogue) canvas_.dialogue->load(id);
}

void InitListOfDialog::tapRow(int32_t origin) {
    for (const auto& row : rows) {
        if (row.origin == origin) {
            const std::string name = row.name;  // the rows may be rebuilt while the dialog opens
            TaskOnClick(name);
            return;
        }
    }
}

void InitListOfDialog::setRowPreview(int32_t position, const std::string& text) {
    if (position < 0 || static_cast<size_t>(position) >= rows.size()) return;
    rows[static_cast<size_t>(position)].preview = shownText(text);
    // Reports one row only; its place, time and template stay as they were until the next
    // loadList.
    rowChanges.changedRows(static_cast<size_t>(position), 1);
    changed.announce();
}

}  // namespace parlevo::chat
