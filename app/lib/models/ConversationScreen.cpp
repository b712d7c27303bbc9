/*
 * Joins the open conversation to QML: the header, the bubble and answer models, and the play
 * controls of voice messages. Inputs are checked, passed to the chat classes and mostly closed by
 * done(), which runs afterInput_. News from the chat classes comes back through listeners and is
 * sent on as signals. Loading older messages is the special case: the bubble model's own signals
 * are held back and one pair is sent in their place.
 */
#include "models/ConversationScreen.h"

#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "models/Presentation.h"

namespace parlevo::app {

using driver::CsGlobals;

// groupChat_ takes its first value here, so the listener on currentDialog has something to compare
// with.
ConversationScreen::ConversationScreen(chat::Controller_Dialog& dialogue, chat::InitDialogue& bubbles, chat::PictureViewers& viewers,
                                       std::function<void(const chat::AnswerButton&, std::optional<int32_t>)> answered,
                                       std::function<void()> afterInput, QObject* parent)
    : QObject(parent),
      dialogue_(dialogue),
      bubbleModel_(bubbles),
      viewers_(viewers),
      answered_(std::move(answered)),
      afterInput_(std::move(afterInput)),
      bubbles_(new BubblesModel(bubbles, this)),
      answers_(new AnswersModel(dialogue, this)),
      groupChat_(CsGlobals::currentDialog == driver::mainComposition::GroupChat) {
    // A page of older messages comes in as the history emptied and filled again: the view hears of it
    // as one change, not as messages arriving.
    connect(bubbles_, &ListAdapter::appended, this, [this] {
        // While an older page loads, olderPage() sends the signals itself; passing these on too
        // would tell the view of new messages.
        if (!loadingOlder_) emit historyAppended();
    });
    connect(bubbles_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (!loadingOlder_) emit historyAboutToReset();
    });
    connect(bubbles_, &QAbstractItemModel::modelReset, this, [this] {
        if (!loadingOlder_) emit historyReset(false);
    });
    header_ = dialogue_.changed.listen([this] { emit headerChanged(); });
    loaded_ = dialogue_.loaded.listen([this] { emit historyOpened(); });
    screen_ = CsGlobals::currentDialog.changed.listen([this] {
        const bool group = CsGlobals::currentDialog == driver::mainComposition::GroupChat;
        // Going from one ordinary dialog to another changes nothing for QML here, so no signal is
        // sent.
        if (group == groupChat_) return;
        groupChat_ = group;
        emit groupChatChanged();
    });
}

// The models the adapters listen to outlive them only while the game does: the adapters go first.
ConversationScreen::~ConversationScreen() {
    // In each Voice the listening is declared after the control and so is destroyed before it.
    voices_.clear();
    // Deleting a child takes it off its QObject parent, so the base destructor does not delete it
    // a second time.
    delete bubbles_;
    delete answers_;
}

QString ConversationScreen::partnerName() const { return qstr(dialogue_.name); }
QString ConversationScreen::partnerAvatar() const { return resourceUrl(dialogue_.avatar); }
QString ConversationScreen::status() const { return qstr(dialogue_.status); }
bool ConversationScreen::groupChat() const { return groupChat_; }

void ConversationScreen::done() {
    if (afterInput_) afterInput_();
}

void ConversationScreen::answer(int index) {
    if (index < 0 || static_cast<size_t>(index) >= dialogue_.answers.size()) return;
    // The button is copied and its state looked up before the tap, so neither depends on what
    // tapAnswer leaves in the answers and offers. If the dialog has no offer, or the offer lacks
    // this text, the state stays empty and answered_ is still called.
    const chat::AnswerButton button = dialogue_.answers[static_cast<size_t>(index)];
    std::optional<int32_t> state;
    if (const CsGlobals::Offer* offer = CsGlobals::offered(button.dialog)) {
        if (const auto a = offer->second.find(button.text); a != offer->second.end()) state = a->second;
    }
    dialogue_.tapAnswer(static_cast<size_t>(index));
    if (answered_) answered_(button, state);
    done();
}

void ConversationScreen::back() {
    // Below 0 no conversation is open, so there is nothing to leave.
    if (CsGlobals::currentDialog < 0) return;
    dialogue_.back();
    done();
}

void ConversationScreen::tapBubble(int index) {
    if (index >= 0) bubbleModel_.tapBubble(static_cast<size_t>(index));
    done();
}

void ConversationScreen::tapReadMore(int index) {
    if (index >= 0) bubbleModel_.tapReadMore(static_cast<size_t>(index));
}

void ConversationScreen::tapAvatar(int index) {
    if (index >= 0) bubbleModel_.tapAvatar(static_cast<size_t>(index));
    done();
}

void ConversationScreen::openPartnerPhoto() {
    viewers_.openPh();
    done();
}

void ConversationScreen::historyScrolled(double y, double contentHeight) {
    bubbleModel_.OnScrollChange(static_cast<float>(y), static_cast<float>(contentHeight));
}

void ConversationScreen::historyReleased() {
    // Whether the release brings a page is up to OnDrop; the view gets its pair of signals either
    // way.
    olderPage([this] { bubbleModel_.OnDrop(); });
    done();
}

void ConversationScreen::olderPage(const std::function<void()>& load) {
    // The order matters: the view is warned while the old rows still stand, the flag is up only
    // during load, and the closing signal comes once the rows are final. This covers just the
    // changes load makes before it returns.
    emit historyAboutToReset();
    loadingOlder_ = true;
    load();
    loadingOlder_ = false;
    emit historyReset(true);
}

void ConversationScreen::loadOlder() {
    olderPage([this] { bubbleModel_.pullLoad(); });
    done();
}

chat::playAudioMessage& ConversationScreen::voice(const QString& clip, double seconds) {
    // The first request for a clip creates its entry and control; later ones get the same control,
    // whatever seconds they pass. Asked with 12 and then 15, it keeps 12. References into a
    // std::map stay valid as other clips are added.
    Voice& v = voices_[clip.toStdString()];
    if (!v.control) {
        v.control = std::make_unique<chat::playAudioMessage>(clip.toStdString(), seconds);
        v.listening = v.control->changed.listen([this] {
            // One counter serves all clips, so a change in one makes QML ask again for each bubble
            // shown.
            ++voiceTick_;
            emit voiceChanged();
        });
    }
    return *v.control;
}

QVariantMap ConversationScreen::voiceState(const QString& clip, double seconds, int) {
    const chat::playAudioMessage& c = voice(clip, seconds);
    return {{QStringLiteral("icon"), qstr(c.icon)},
            {QStringLiteral("fill"), static_cast<double>(c.fill)},
            {QStringLiteral("remaining"), qstr(c.remaining)}};
}

void ConversationScreen::tapVoice(const QString& clip, double seconds) {
    voice(clip, seconds).clickOnAudioMessage();
    done();
}

}  // namespace parlevo::app
