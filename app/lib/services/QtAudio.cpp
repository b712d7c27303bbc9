/*
 * Resource names are resolved to local files and handed to Qt Multimedia, voice clips to one
 * player made on demand and sounds to one cached effect for each name. The voice player keeps a
 * state of its own beside the backend's: the public calls and the backend's signals both end in
 * setState(), which announces only real changes. A clip that is missing or fails is logged and
 * leaves the player idle, with its name kept.
 */
#include "services/QtAudio.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QUrl>

#include "platform/Log.h"

namespace parlevo::app {

using platform::Log;

// Only the variable's presence counts: one that is set but empty also keeps its value.
void selectMediaBackend() {
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

// ---------------------------------------------------------------------------------------------
// Voice player

QtVoicePlayer::QtVoicePlayer(const platform::Resources& resources, QObject* parent)
    : QObject(parent), resources_(resources) {
    selectMediaBackend();
}

// The media player and its output are made when the first clip plays: they cost a tenth of a second
// at start-up (the backend connects to the sound server), which a player who never listens never pays.
QMediaPlayer& QtVoicePlayer::media() {
    if (player_) return *player_;
    output_ = std::make_unique<QAudioOutput>();
    player_ = std::make_unique<QMediaPlayer>();
    player_->setAudioOutput(output_.get());
    // The status travels as an int because the header only forward-declares QMediaPlayer and so
    // cannot name its nested enum.
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus s) { onMediaStatus(static_cast<int>(s)); });
    connect(player_.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { onError(text); });
    // Our own stop() calls can arrive here too; whichever side sets Idle first, the other then
    // finds nothing to change.
    connect(player_.get(), &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
        // The backend stopped by itself (the device went away, the stream broke).
        if (s == QMediaPlayer::StoppedState && state_ == State::Playing) setState(State::Idle);
    });
    return *player_;
}

QtVoicePlayer::~QtVoicePlayer() {
    // The player goes before its output.
    player_.reset();
}

// A new name loads its file, while the name already held only goes back to the start, also from a
// pause. An empty or missing clip ends in Idle.
void QtVoicePlayer::play(const std::string& clip) {
    if (clip != clip_) {
        media().stop();
        clip_ = clip;
        error_.clear();
        storeLength_ = clip.empty() ? 0 : resources_.clipLength(clip);
        const auto file = clip.empty() ? std::nullopt : resources_.locate(clip);
        playable_ = file.has_value();
        if (!clip.empty() && !file) Log::warning("The voice clip \"" + clip + "\" is not among the resources");
        // The empty address unloads the previous clip, so a missing one does not leave the old
        // sound in the player.
        media().setSource(file ? QUrl::fromLocalFile(QString::fromStdString(file->string())) : QUrl());
    } else if (playable_) {
        media().setPosition(0);
    }
    if (!playable_) {
        setState(State::Idle);
        return;
    }
    media().play();
    setState(State::Playing);
}

void QtVoicePlayer::pause() {
    if (state_ != State::Playing || !player_) return;
    player_->pause();
    setState(State::Paused);
}

// Goes on from where a pause left off; after stop() or the clip's end it plays from the start.
// Without a playable clip it returns before media() would build the player.
void QtVoicePlayer::resume() {
    if (!playable_ || state_ == State::Playing) return;
    if (state_ == State::Idle && media().position() != 0) media().setPosition(0);
    media().play();
    setState(State::Playing);
}

void QtVoicePlayer::stop() {
    if (player_) {
        player_->stop();
        if (player_->position() != 0) player_->setPosition(0);
    }
    setState(State::Idle);
}

// Unlike stop(), this forgets the clip, so a later play() of the same name loads it again instead
// of only seeking.
void QtVoicePlayer::clear() {
    if (player_) {
        player_->stop();
        player_->setSource(QUrl());
    }
    clip_.clear();
    playable_ = false;
    storeLength_ = 0;
    error_.clear();
    setState(State::Idle);
}

// Qt counts in milliseconds: 2500 becomes 2.5 seconds.
double QtVoicePlayer::position() const {
    if (state_ == State::Idle || !player_) return 0;
    return static_cast<double>(player_->position()) / 1000.0;
}

double QtVoicePlayer::length() const {
    if (clip_.empty()) return 0;
    if (playable_ && player_ && player_->duration() > 0) return static_cast<double>(player_->duration()) / 1000.0;
    return storeLength_;
}

void QtVoicePlayer::setState(State s) {
    if (s == state_) return;
    state_ = s;
    emit changed();
}

void QtVoicePlayer::onMediaStatus(int status) {
    const auto s = static_cast<QMediaPlayer::MediaStatus>(status);
    if (s == QMediaPlayer::EndOfMedia) {
        // Played to its end: back at the start, not playing; the clip stays.
        player_->stop();
        setState(State::Idle);
    } else if (s == QMediaPlayer::InvalidMedia) {
        onError(player_->errorString());
    }
}

void QtVoicePlayer::onError(const QString& text) {
    const QString message = text.isEmpty() ? QStringLiteral("unknown error") : text;
    // One failure can come both as an error signal and as the InvalidMedia status; comparing with
    // the last message logs it once. A new clip starts with an empty message.
    if (message != error_) Log::warning("The voice clip \"" + clip_ + "\" cannot be played: " + message.toStdString());
    error_ = message;
    setState(State::Idle);
}

// ---------------------------------------------------------------------------------------------
// Sounds

QtAudio::QtAudio(const platform::Resources& resources, QObject* parent)
    : QObject(parent), resources_(resources), voice_(std::make_unique<QtVoicePlayer>(resources, this)) {}

// Defined here because deleting the effects needs the complete QSoundEffect type. The voice player
// is also this object's child, but its unique_ptr deletes it first, which takes it off the
// parent's list, so it is not deleted twice.
QtAudio::~QtAudio() = default;

void QtAudio::playSound(const std::string& resource) {
    // Spellings that normalise to the same key share one effect and one log entry.
    const std::string key = platform::FolderResources::normalise(resource);
    auto it = effects_.find(key);
    if (it == effects_.end()) {
        const auto file = resources_.locate(resource);
        if (!file) {
            // insert() reports true only for a new key, hence one warning; the file itself is
            // looked for again on each call.
            if (missing_.insert(key).second) Log::warning("The sound \"" + resource + "\" is not among the resources");
            return;
        }
        auto effect = std::make_unique<QSoundEffect>();
        effect->setSource(QUrl::fromLocalFile(QString::fromStdString(file->string())));
        connect(effect.get(), &QSoundEffect::statusChanged, this, [this, key] {
            const auto e = effects_.find(key);
            if (e != effects_.end() && e->second->status() == QSoundEffect::Error)
                Log::warning("The sound \"" + key + "\" cannot be played");
        });
        it = effects_.emplace(key, std::move(effect)).first;
    }
    // Loading happens in the background; a sound asked for meanwhile plays once it is loaded.
    it->second->play();
}

const QSoundEffect* QtAudio::effect(const std::string& resource) const {
    const auto it = effects_.find(platform::FolderResources::normalise(resource));
    return it == effects_.end() ? nullptr : it->second.get();
}

}  // namespace parlevo::app
