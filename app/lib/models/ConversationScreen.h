#pragma once
// The conversation for QML: the header (partner, avatar, status), the history's bubbles, the answer
// buttons, the play controls of the voice bubbles, and the taps, drags and keys on them.
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "chat/Controller_Dialog.h"
#include "chat/InitDialogue.h"
#include "chat/PictureViewers.h"
#include "chat/playAudioMessage.h"
#include "models/AnswersModel.h"
#include "models/BubblesModel.h"
#include "platform/Changed.h"

namespace parlevo::app {

class ConversationScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConversationModel)
    QML_UNCREATABLE("the game's conversation")
    Q_PROPERTY(QString partnerName READ partnerName NOTIFY headerChanged)
    Q_PROPERTY(QString partnerAvatar READ partnerAvatar NOTIFY headerChanged)
    Q_PROPERTY(QString status READ status NOTIFY headerChanged)
    Q_PROPERTY(bool groupChat READ groupChat NOTIFY groupChatChanged)
    Q_PROPERTY(parlevo::app::BubblesModel* bubbles READ bubbles CONSTANT)
    Q_PROPERTY(parlevo::app::AnswersModel* answers READ answers CONSTANT)
    // Moves whenever a voice bubble's play control changes: QML asks voiceState again.
    Q_PROPERTY(int voiceTick READ voiceTick NOTIFY voiceChanged)
public:
    // `answered` hears each answer sent (its dialog, text and the state it leads to); `afterInput`
    // runs after every input.
    ConversationScreen(chat::Controller_Dialog& dialogue, chat::InitDialogue& bubbles, chat::PictureViewers& viewers,
                       std::function<void(const chat::AnswerButton&, std::optional<int32_t>)> answered,
                       std::function<void()> afterInput, QObject* parent);
    ~ConversationScreen() override;

    QString partnerName() const;
    QString partnerAvatar() const;
    QString status() const;
    bool groupChat() const;
    BubblesModel* bubbles() const { return bubbles_; }
    AnswersModel* answers() const { return answers_; }
    int voiceTick() const { return voiceTick_; }

    // The n-th answer from the top; nothing outside the answers.
    Q_INVOKABLE void answer(int index);
    // The header's back button.
    Q_INVOKABLE void back();
    Q_INVOKABLE void tapBubble(int index);
    Q_INVOKABLE void tapReadMore(int index);
    Q_INVOKABLE void tapAvatar(int index);
    Q_INVOKABLE void openPartnerPhoto();
    // The history view moved: y is 1 at the top, 0 at the bottom, beyond while pulled past the ends.
    Q_INVOKABLE void historyScrolled(double y, double contentHeight);
    Q_INVOKABLE void historyReleased();
    // Page Up: older messages.
    Q_INVOKABLE void loadOlder();
    // The play control of the voice bubble of that clip: icon, fill and time left. `tick` is
    // voiceTick, so that QML asks again when it moves.
    Q_INVOKABLE QVariantMap voiceState(const QString& clip, double seconds, int tick);
    Q_INVOKABLE void tapVoice(const QString& clip, double seconds);

signals:
    void headerChanged();
    void groupChatChanged();
    void voiceChanged();
    // The history's rows as its view needs to hear of them: added at the end (a new message), and
    // both halves of a reset: around the player's pull or key for older messages (`olderPage`; the
    // view keeps the player's place, whether a page came or not), and a reset of the rows (false).
    void historyAppended();
    void historyAboutToReset();
    void historyReset(bool olderPage);
    // A dialog was opened or drawn again: the view starts at its newest message.
    void historyOpened();

private:
    struct Voice {
        std::unique_ptr<chat::playAudioMessage> control;
        platform::Changed::Listening listening;
    };
    chat::playAudioMessage& voice(const QString& clip, double seconds);
    void done();
    // Runs `load`, which may replace the history by a longer page, as one reset of the history.
    void olderPage(const std::function<void()>& load);
    chat::Controller_Dialog& dialogue_;
    chat::InitDialogue& bubbleModel_;
    chat::PictureViewers& viewers_;
    std::function<void(const chat::AnswerButton&, std::optional<int32_t>)> answered_;
    std::function<void()> afterInput_;
    BubblesModel* bubbles_;
    AnswersModel* answers_;
    // The play controls of the voice bubbles shown, by clip.
    std::map<std::string, Voice> voices_;
    int voiceTick_ = 0;
    // While the player's pull or key asks for older messages.
    bool loadingOlder_ = false;
    bool groupChat_ = false;
    platform::Changed::Listening header_;
    platform::Changed::Listening loaded_;
    platform::Changed::Listening screen_;
};

}  // namespace parlevo::app
