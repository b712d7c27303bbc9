/*
 * Turns stored message texts into entries of the conversation list and answers taps on them. A
 * live message comes in through messageShown, a history page through ApplyDataTo and addContent;
 * both end in drawLive or drawGroup, which read the text's kind, put a date label first where one
 * is due and hand the finished bubble to place. The canvas's bubbles pointer decides which
 * instance acts on canvas events. Times come from the shared CsGlobals tables, so a message's time
 * must be stored under the same dialog and index before it is drawn.
 */
#include "chat/InitDialogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "chat/PictureViewers.h"
#include "chat/calculateLines.h"
#include "chat/templateName.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "scene/Canvas.h"
#include "core/StoryNames.h"

namespace parlevo::chat {
namespace {

using driver::CsGlobals;
namespace text = platform::text;

using Kind = driver::StoredMessage::Kind;

constexpr int32_t GroupChat = core::story::GroupChat;
constexpr std::string_view RepeatRefused = "В InitDialogue заблокирована отрисовка дублирующегося состояния: ";
constexpr std::string_view GroupRepeatRefused =
    "В InitDialogue заблокирована отрисовка дублирующегося состояния в групповом чате: ";
constexpr std::string_view LinkOpened =
    "OPEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEENNNNNNNNNNNNNNNNNNNNNN LINK ";
// Share of the view's width a text bubble may take.
constexpr float TextShare = 0.65f;

// What the group chat draws with its own bubbles: participants' lines and pictures and voices.
bool isGroupMarked(Kind k) { return k == Kind::Picture || k == Kind::Voice || k == Kind::GroupText || k == Kind::GroupLink; }

bool isGroupKind(BubbleKind k) {
    return k == BubbleKind::GroupText || k == BubbleKind::GroupLink || k == BubbleKind::GroupVoice ||
           k == BubbleKind::GroupImage;
}

// The last entry, when its name begins with the prefix and it belongs to the family asked for.
// A group bubble keeps its avatar where an ordinary one has its text, and an ordinary one its time
// where a group one has its text, so across the families the compared contents never match.
const Bubble* lastNamed(const std::vector<Bubble>& content, std::string_view prefix, bool group) {
    if (content.empty()) return nullptr;
    // Just the newest entry is looked at, so a repeat is refused when it directly follows its
    // twin. With A, then B, then A again, the second A is drawn.
    const Bubble& last = content.back();
    // The family test is needed because names share their beginnings: "ImageMessage" also opens
    // "ImageMessageGroup".
    if (!text::startsWith(last.name, prefix) || isGroupKind(last.kind) != group) return nullptr;
    return &last;
}

struct Picture {
    std::string name;  // empty when the resource is missing
    int width = 0;
    int height = 0;
};

Picture pictureOf(const std::string& resource) {
    Picture p;
    const auto& resources = *platform::current().resources;
    const auto file = resources.locate(resource);
    if (!file) return p;
    p.name = file->stem().string();
    if (const auto size = resources.pictureSize(resource)) {
        p.width = size->first;
        p.height = size->second;
    }
    return p;
}

// The picture's height when shown `width` pixels wide, its aspect kept.
float scaledHeight(const Picture& p, float width) {
    // A picture of 800 by 600 shown 540 wide is 600 * 540 / 800 = 405 high. A missing picture has
    // width 0, which must not reach the division.
    return p.width > 0 ? static_cast<float>(p.height) * width / static_cast<float>(p.width) : 0.0f;
}

void setClip(Bubble& b, const std::string& clip) {
    const auto& resources = *platform::current().resources;
    b.clip = clip;
    // Emptied first, so a clip whose file is not found ends up with no name instead of an earlier
    // one.
    b.clipName.clear();
    if (const auto file = resources.locate(clip)) b.clipName = file->stem().string();
    b.clipSeconds = resources.clipLength(clip);
    b.duration = InitDialogue::getDurationVoiceMessage(b.clipSeconds);
}

std::string twoDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

// Both at() calls check their key, so a dialog or index without a stored time throws; a negative
// index turns into a huge size_t and fails the same way.
platform::DateTime messageTime(int32_t dialog, int32_t index) {
    return CsGlobals::allTime.at(dialog).at(static_cast<size_t>(index));
}

}  // namespace

// overlay takes the parameter and not canvas_, because members are built in declaration order and
// canvas_ comes after overlay. The templates are set before the instance registers, so they are in
// place when the first event arrives. A later instance takes over canvas_.bubbles, and this one
// then ignores its events.
InitDialogue::InitDialogue(scene::Canvas& canvas) : overlay(canvas), canvas_(canvas) {
    useTemplates(CsGlobals::mode);
    canvas_.bubbles = this;
    canvas_.screens.add(this);
}

InitDialogue::~InitDialogue() {
    canvas_.screens.remove(this);
    // Cleared only while it still points here; otherwise destroying an older factory would cut off
    // the newer one.
    if (canvas_.bubbles == this) canvas_.bubbles = nullptr;
}

void InitDialogue::messageShown(int32_t origin, const std::string& text, int32_t messageId, bool group) {
    if (canvas_.bubbles != this) return;
    if (group)
        createGroupChatMessage(text, origin, messageId);
    else
        createMessage(text, origin, messageId);
}

void InitDialogue::fullScreenShown(const std::string& resource, float seconds, bool zoom) {
    if (canvas_.bubbles == this) fullScreen(resource, seconds, zoom);
}

void InitDialogue::modeChanged(int32_t mode) {
    if (canvas_.bubbles == this) useTemplates(static_cast<CsGlobals::Mode>(mode));
}

void InitDialogue::useTemplates(CsGlobals::Mode mode) {
    templateVoiceMessage = templateName("VoiceMessage", mode);
    templateSent = templateName("Sent", mode);
    templateReceived = templateName("Received", mode);
    templateReceivedLink = templateName("ReceivedLink", mode);
    templateNews = templateName("News", mode);
    template_image = templateName("ImageMessage", mode);
    templateDate = templateName("Date", mode);
    templateVoiceMessageGroup = templateName("VoiceMessageGroup", mode);
    templateMessageReceivedGroup = templateName("MessageReceivedGroup", mode);
    templateImageGroup = templateName("ImageMessageGroup", mode);
    templateLinkGroup = templateName("LinkMessageGroup", mode);
}

float InitDialogue::viewWidth() const { return static_cast<float>(screenWidth); }

void InitDialogue::place(Bubble b) {
    // The position is read before the bubble is added: with 4 entries the new row is 4. The push
    // itself is handed over as a callable, so the row notice and the change belong together.
    contentChanges.insert(content.size(), 1, [&] { content.push_back(std::move(b)); });
    changed.announce();
}

std::string InitDialogue::getTime(platform::DateTime dateTime) {
    const auto l = dateTime.local();
    return twoDigits(l.hour) + ":" + twoDigits(l.minute);
}

std::string InitDialogue::getDurationVoiceMessage(double duration) {
    const auto s = static_cast<int64_t>(duration);
    const int64_t minutes = s / 60;
    const int64_t seconds = s % 60;
    // Fractions were cut off, not rounded: 59.9 gives "00:59" and 75 gives "01:15". Below 600
    // seconds the minutes have one digit and need the zero; 600 itself gives "10:00".
    return (s < 600 ? "0" : "") + std::to_string(minutes) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds);
}

void InitDialogue::createMessage(const std::string& str, int32_t id_dialog, int32_t id_message) {
    drawLive(str, id_dialog, id_message, false);
}

void InitDialogue::createMessageForLoading(const std::string& str, int32_t id_dialog, int32_t id_message) {
    drawLive(str, id_dialog, id_message, true);
}

// Returns false when a live repeat was refused, true once the bubble is placed. Each case keeps
// one order: repeat check, date label, bubble. The label has to wait for the check, since a
// refused message would otherwise leave a label behind, and has to precede the bubble it heads.
bool InitDialogue::drawLive(const std::string& whole, int32_t id_dialog, int32_t id_message, bool loading) {
    const std::string str = shownText(whole);
    const std::string t = getTime(messageTime(id_dialog, id_message));
    const float full = TextShare * viewWidth();
    const driver::StoredMessage m = driver::readStored(str, false);
    Bubble b;
    b.time = t;

    switch (m.kind) {
        case Kind::News: {
            if (!loading) {
                if (const auto* last = lastNamed(content, "News", false); last && last->text == m.text) {
                    platform::Log::debug(std::string(RepeatRefused) + "новостное сообщение = " + str);
                    return false;
                }
            } else {
                platform::Log::debug(str);
            }
            createLabelWithDate(id_dialog, id_message);
            // w goes into calculateLines as the widest text allowed, and what it holds afterwards
            // is the width the bubble uses.
            float w = full;
            calculateLines(m.text, w);
            b.kind = BubbleKind::News;
            b.name = "News";
            b.templateName = templateNews;
            b.text = m.text;
            b.address = m.address;
            b.picture = m.picture;
            b.readMore = m.readMore;
            b.textWidth = w;
            // At the full share of a 1080-pixel screen, w is 702 and the bubble 25 + 1.1 * 702 =
            // 797.2 wide.
            b.width = 25 + ChangeScreen * w;
            const Picture p = pictureOf(b.picture);
            b.pictureName = p.name;
            b.pictureWidth = 0.7f * static_cast<float>(screenWidth);
            b.pictureHeight = scaledHeight(p, b.pictureWidth);
            place(std::move(b));
            return true;
        }
        case Kind::Sent: {
            if (!loading) {
                if (const auto* last = lastNamed(content, "MessageSent", false); last && last->text == m.text) {
                    platform::Log::debug(std::string(RepeatRefused) + "отправленное сообщение = " + str);
                    return false;
                }
            }
            createLabelWithDate(id_dialog, id_message);
            float w = full;
            calculateLines(m.text, w);
            b.kind = BubbleKind::Sent;
            b.name = "MessageSent";
            b.templateName = templateSent;
            b.text = m.text;
            b.textWidth = w;
            b.width = 25 + ChangeScreen * w;
            place(std::move(b));
            return true;
        }
        case Kind::Picture: {
            if (!loading) {
                if (const auto* last = lastNamed(content, "ImageMessage", false);
                    last && last->pictureName == m.resourceName()) {
                    platform::Log::debug(std::string(RepeatRefused) + "картинка = " + m.resource);
                    return false;
                }
            }
            createLabelWithDate(id_dialog, id_message);
            const Picture pic = pictureOf(m.resource);
            b.kind = BubbleKind::Image;
            b.name = "ImageMessage";
            b.templateName = template_image;
            b.time.clear();  // a picture shows no time
            b.picture = m.resource;
            b.pictureName = pic.name;
            b.pictureWidth = 0.5f * static_cast<float>(screenWidth);
            b.pictureHeight = scaledHeight(pic, b.pictureWidth);
            // Pictures whose resource ends in "[s]" are shown but do not react to a tap, as
            // tapBubble looks at this flag.
            b.opensViewer = !text::endsWith(m.resource, "[s]");
            place(std::move(b));
            return true;
        }
        case Kind::Voice: {
            if (!loading) {
                if (const auto* last = lastNamed(content, "AudioMessage", false);
                    last && last->clipName == m.resourceName()) {
                    platform::Log::debug(std::string(RepeatRefused) + "голосове сообщение = " + m.path);
                    return false;
                }
            }
            createLabelWithDate(id_dialog, id_message);
            b.kind = BubbleKind::Voice;
            b.name = "AudioMessage";
            b.templateName = templateVoiceMessage;
            setClip(b, m.resource);
            place(std::move(b));
            return true;
        }
        default:
            break;
    }

    if (!loading) {
        // Received texts and links both keep the whole shown string in b.text, so one comparison
        // below serves either kind.
        const Bubble* last = lastNamed(content, "MessageReceived", false);
        if (!last) last = lastNamed(content, "LinkReceived", false);
        if (last && last->text == str) {
            platform::Log::debug(std::string(RepeatRefused) + "полученное сообщение или ссылка = " + str);
            return false;
        }
    }
    if (loading || str != OpeningHistoryLastLine) createLabelWithDate(id_dialog, id_message);
    b.text = str;
    if (m.kind == Kind::Link) {
        b.kind = BubbleKind::ReceivedLink;
        b.name = "LinkReceived";
        b.templateName = templateReceivedLink;
        b.address = m.address;
        b.textWidth = full;
    } else {
        float w = full;
        calculateLines(str, w);
        b.kind = BubbleKind::ReceivedText;
        b.name = "MessageReceived";
        b.templateName = templateReceived;
        b.textWidth = w;
    }
    b.width = 25 + ChangeScreen * b.textWidth;
    place(std::move(b));
    return true;
}

void InitDialogue::createLabelWithDate(int32_t idDialog, int32_t idMessage) {
    const auto& times = CsGlobals::allTime.at(idDialog);
    const auto t = times.at(static_cast<size_t>(idMessage));
    const auto lt = t.local();
    // Message 0 has no predecessor and always gets a label; testing the index first also keeps
    // at() from being asked for -1.
    if (idMessage > 0 && times.at(static_cast<size_t>(idMessage - 1)).local().day == lt.day) return;

    const auto now = platform::now();
    const auto ln = now.local();
    // These are full 24-hour spans, not calendar days, so the first two cases also compare dates.
    // Seen at 10:00, a message from 23:00 the evening before is 11 hours old: 0 days but another
    // date, so "вчера". One from 23:00 two evenings before is 35 hours old: 1 day but not
    // yesterday's date, so it falls through to the weekday name.
    const auto days = static_cast<int64_t>(std::trunc(now.secondsSince(t) / 86400.0));
    std::string prefix;
    if (days == 0)
        prefix = ln.day == lt.day ? "сегодня, " : "вчера, ";
    else if (days == 1 && now.addDays(-1).local().day == lt.day)
        prefix = "вчера, ";
    else if (days <= 6)
        prefix = std::string(CsGlobals::dayName(lt.dayOfWeek)) + ", ";

    Bubble label;
    label.kind = BubbleKind::DateLabel;
    label.name = "Date";
    label.templateName = templateDate;
    // From 7 full days on the prefix is empty and the label is just day and month; the year
    // follows when it is not the current one.
    label.text = prefix + std::to_string(lt.day) + " " + std::string(CsGlobals::monthName(lt.month));
    if (lt.year != ln.year) label.text += " " + std::to_string(lt.year);
    place(std::move(label));
}

void InitDialogue::addContent(int32_t count, int32_t id_dialog) {
    const auto it = CsGlobals::allMessage.find(id_dialog);
    if (it == CsGlobals::allMessage.end()) return;
    const auto& messages = it->second;
    const auto n = static_cast<int64_t>(messages.size());
    // Worked out once, before the loop adds entries. ApplyDataTo empties the list first, so with
    // 50 messages and count 20 this is 30, and messages 30 to 49 are drawn. With 5 messages and
    // count 20 it is -15; the loop then starts at 0 and ends before 5.
    const int64_t first = static_cast<int64_t>(content.size()) + n - count;
    for (int64_t i = std::max<int64_t>(first, 0); i < first + count && i < n; ++i) {
        const std::string& m = messages[static_cast<size_t>(i)];
        const auto index = static_cast<int32_t>(i);
        // In the group chat only the participants' kinds take the group path; the rest, such as
        // sent texts, get ordinary bubbles. The id is tested first, so other dialogs are not read
        // with the group flag.
        if (id_dialog == GroupChat && isGroupMarked(driver::readStored(m, true).kind))
            createGroupChatMessageLoading(m, id_dialog, index);
        else
            createMessageForLoading(m, id_dialog, index);
    }
}

void InitDialogue::ApplyDataTo(int32_t count, Direction) {
    const auto it = CsGlobals::allMessage.find(CsGlobals::currentDialog);
    const auto n = it == CsGlobals::allMessage.end() ? 0 : static_cast<int32_t>(it->second.size());
    // count is the new total, not a step. With 50 messages and 20 loaded, count 40 redraws 40, and
    // a later count of 60 is cut to 50; after that further calls return here and the list stays as
    // it is.
    if (_countMessage >= n) return;
    // Must come before addContent, which takes the number of entries present into its starting
    // index.
    clear();
    _countMessage = std::min(count, n);
    addContent(_countMessage, CsGlobals::currentDialog);
}

void InitDialogue::ResetCountMessage(int32_t count) { _countMessage = count; }

void InitDialogue::OnScrollChange(float y, float entriesDistance) {
    if (content.empty()) return;
    const auto n = static_cast<int64_t>(content.size());
    // How many entries fit on the screen, at the entries' mean spacing.
    int64_t g = 0;
    const double spacing = static_cast<double>(entriesDistance) / static_cast<double>(n);
    if (spacing > 0) {
        // With 30 entries over 5760 pixels the spacing is 192, so a height of 1920 holds f = 10
        // entries and g is 3 screenfuls. A spacing of more than twice the screen height rounds to
        // 0, and the 1 then keeps the division valid.
        auto f = static_cast<int64_t>(std::llround(static_cast<double>(screenHeight) / spacing));
        if (f == 0) f = 1;
        g = n / f;
    }
    // Cleared on every scroll event of a filled list, so dragging back before the release cancels
    // the load.
    _isCanLoadUp = false;
    // The overshoot is scaled by the list's length in screenfuls. With reach 5 and pullValue 0.05,
    // y = 1.03 gives 0.03 * 5 = 0.15, above the limit of 0.1, while y = 1.01 gives 0.05 and is not
    // enough. Past the bottom the pull is negative and does not reach a positive limit.
    const auto reach = static_cast<float>(g + 2);
    float pull = 0;
    if (y > 1)
        pull = (y - 1) * reach;
    else if (y < 0)
        pull = y * reach;
    if (pull > pullValue && pull > 2 * pullValue && isPullTop) _isCanLoadUp = true;
}

void InitDialogue::OnDrop() {
    // The flag is cleared after the handler has run, so one release asks for older messages once
    // at most.
    if (_isCanLoadUp) PullLoad(Direction::Top);
    _isCanLoadUp = false;
}

void InitDialogue::pullLoad() {
    // Stands in for the distance test of OnScrollChange: a filled list with isPullTop set is
    // enough.
    if (!content.empty() && isPullTop) _isCanLoadUp = true;
    OnDrop();
}

void InitDialogue::createGroupChatMessage(const std::string& str, int32_t id_dialog, int32_t id_message) {
    drawGroup(str, id_dialog, id_message, false);
}

void InitDialogue::createGroupChatMessageLoading(const std::string& str, int32_t id_dialog, int32_t id_message) {
    drawGroup(str, id_dialog, id_message, true);
}

void InitDialogue::drawGroup(const std::string& whole, int32_t id_dialog, int32_t id_message, bool loading) {
    const std::string str = shownText(whole);
    const driver::StoredMessage m = driver::readStored(str, true);
    switch (m.kind) {
        case Kind::Picture:
        case Kind::Voice:
            if (loading) platform::Log::debug(str);
            if (m.kind == Kind::Picture)
                addGroupPicture(m, id_dialog, id_message, loading);
            else
                addGroupVoice(m, id_dialog, id_message, loading);
            return;
        case Kind::GroupText:
        case Kind::GroupLink:
            addGroupText(str, m, id_dialog, id_message, loading);
            return;
        default:
            // Sent texts, news and other kinds without a group bubble go to the ordinary path,
            // which reads the string again without the group flag.
            drawLive(str, id_dialog, id_message, loading);
    }
}

void InitDialogue::addGroupText(const std::string& str, const driver::StoredMessage& m, int32_t id_dialog,
                                int32_t id_message, bool loading) {
    if (!loading) {
        const Bubble* last = lastNamed(content, "MessageReceived", true);
        if (!last) last = lastNamed(content, "LinkReceived", true);
        // The bubble keeps the whole shown string, not just m.text, so that string is what has to
        // be compared.
        if (last && last->text == str) {
            platform::Log::debug(std::string(GroupRepeatRefused) + "полученное сообщение или ссылка = " + str);
            return;
        }
    }
    createLabelWithDate(id_dialog, id_message);
    const float full = TextShare * viewWidth();
    const bool link = m.kind == Kind::GroupLink;
    // Both senders are measured from the same place, 30 characters into the stored text: past DEVO's
    // tag and the gap after it, past VaruR0e's longer tag only, so its line keeps the 3-character gap.
    float w = full;
    calculateLines(m.sender == driver::marker::Devo ? text::mid(m.text, 3) : m.text, w);
    if (link) w = full;

    Bubble b;
    b.kind = link ? BubbleKind::GroupLink : BubbleKind::GroupText;
    b.name = link ? "LinkReceivedGroup" : "MessageReceivedGroup";
    b.templateName = link ? templateLinkGroup : templateMessageReceivedGroup;
    b.sender = m.sender;
    b.text = str;
    b.time = getTime(messageTime(id_dialog, id_message));
    // Short lines still get 160 pixels, so the narrowest bubble is 10 + 1.1 * 160 = 186 wide; a
    // link keeps the full share whatever was measured.
    b.textWidth = std::max(w, 160.0f);
    b.width = 10 + ChangeScreen * b.textWidth;
    b.avatar = "photos\\" + b.sender + "Circle";
    // The sender Devo gets no photo to enlarge, and an empty avatarPhoto makes tapAvatar ignore
    // the tap.
    if (b.sender != driver::marker::Devo) b.avatarPhoto = "photos\\" + b.sender;
    if (link) b.address = m.address;
    place(std::move(b));
}

void InitDialogue::addGroupPicture(const driver::StoredMessage& m, int32_t id_dialog, int32_t id_message,
                                   bool loading) {
    if (!loading) {
        if (const auto* last = lastNamed(content, "ImageMessage", true); last && last->pictureName == m.resourceName()) {
            platform::Log::debug(std::string(GroupRepeatRefused) + "картинка = " + m.path);
            return;
        }
    }
    createLabelWithDate(id_dialog, id_message);
    const Picture pic = pictureOf(m.resource);
    Bubble b;
    b.kind = BubbleKind::GroupImage;
    b.name = "ImageMessageGroup";
    b.templateName = templateImageGroup;
    b.sender = m.sender;
    b.avatar = "photos\\" + m.sender + "Circle";
    b.avatarPhoto = "photos\\" + m.sender;
    b.picture = m.resource;
    b.pictureName = pic.name;
    b.pictureWidth = 0.45f * static_cast<float>(screenWidth);
    b.pictureHeight = scaledHeight(pic, b.pictureWidth);
    // Besides the "[s]" ending, a resource shorter than 3 characters also keeps the viewer from
    // opening.
    b.opensViewer = text::length(m.resource) >= 3 && !text::endsWith(m.resource, "[s]");
    place(std::move(b));
    if (loading) platform::Log::debug(m.path);
}

void InitDialogue::addGroupVoice(const driver::StoredMessage& m, int32_t id_dialog, int32_t id_message,
                                 bool loading) {
    // Only a history voice asks for a date label here. There is no repeat check either, so the
    // same clip twice in a row gives two bubbles.
    if (loading) createLabelWithDate(id_dialog, id_message);
    Bubble b;
    b.kind = BubbleKind::GroupVoice;
    b.name = "AudioMessageGroup";
    b.templateName = templateVoiceMessageGroup;
    b.sender = m.sender;
    b.avatar = "photos\\" + m.sender + "Circle";
    b.avatarPhoto = "photos\\" + m.sender;
    platform::Log::debug("name" + m.sender);
    b.senderLine = driver::colorizeLine(m.sender);
    b.time = getTime(messageTime(id_dialog, id_message));
    platform::Log::debug(m.path);
    setClip(b, m.resource);
    place(std::move(b));
}

void InitDialogue::fullScreen(const std::string& path, float time, bool isZoom) {
    overlay.show(path, screenWidth, screenHeight);
    overlay.setTime(time, isZoom);
}

void InitDialogue::ImageExpand(const std::string& path) {
    platform::Log::debug("fdg");
    openViewer(path);
}

void InitDialogue::openViewer(const std::string& path) {
    // Without picture viewers on the canvas, a tap on a picture or avatar does nothing.
    if (canvas_.viewers) canvas_.viewers->ImageExpand(path);
}

void InitDialogue::openInBrowser(const std::string& address) {
    platform::Log::debug(std::string(LinkOpened) + address);
    platform::browser().open(address);
}

void InitDialogue::clear() {
    // An empty list returns early, so no change is announced where none happened.
    if (content.empty()) return;
    contentChanges.erase(0, content.size(), [this] { content.clear(); });
    changed.announce();
}

void InitDialogue::trim(size_t keep) {
    if (content.size() <= keep) return;
    // With 30 entries and keep 12, rows 12 to 29 go, 18 in all. The check above also makes sure
    // that resize shrinks the list and does not add blank bubbles.
    contentChanges.erase(keep, content.size() - keep, [&] { content.resize(keep); });
    changed.announce();
}

void InitDialogue::tapBubble(size_t index) {
    if (index >= content.size()) return;
    // A copy, because opening a viewer or the browser may lead to changes in content, and a
    // reference into the vector could then dangle.
    const Bubble b = content[index];
    switch (b.kind) {
        case BubbleKind::Image:
            if (b.opensViewer) openViewer(b.picture);
            break;
        case BubbleKind::GroupImage:
            if (b.opensViewer) ImageExpand(b.picture);
            break;
        case BubbleKind::ReceivedLink:
            openInBrowser(b.address);
            break;
        case BubbleKind::GroupLink:
            // Opens directly, so a group link does not leave the log line that openInBrowser
            // writes for an ordinary one.
            platform::browser().open(b.address);
            break;
        default:
            break;
    }
}

void InitDialogue::tapReadMore(size_t index) {
    if (index >= content.size() || content[index].kind != BubbleKind::News) return;
    openInBrowser(content[index].address);
}

void InitDialogue::tapAvatar(size_t index) {
    if (index >= content.size()) return;
    const Bubble& b = content[index];
    if (!isGroupKind(b.kind) || b.avatarPhoto.empty()) return;
    // Copied for the same reason as the bubble in tapBubble: b refers into content and must not be
    // needed once the viewer opens.
    const std::string photo = b.avatarPhoto;
    if (b.kind == BubbleKind::GroupText || b.kind == BubbleKind::GroupLink)
        openViewer(photo);
    else
        ImageExpand(photo);
}

}  // namespace parlevo::chat
