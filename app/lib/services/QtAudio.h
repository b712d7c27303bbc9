#pragma once
// Sound through Qt Multimedia: the message sound through QSoundEffect, voice clips through one
// shared QMediaPlayer. Files come from the resource store.
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/Resources.h"
#include "platform/Services.h"

class QAudioOutput;
class QMediaPlayer;
class QSoundEffect;

namespace parlevo::app {

// Chooses Qt Multimedia's GStreamer backend unless QT_MEDIA_BACKEND is set already (Qt 6.4's FFmpeg
// backend crashes on a machine without a sound device). Takes effect only before the first use of
// Qt Multimedia in the process; the constructors below call it.
void selectMediaBackend();

class QtVoicePlayer final : public QObject, public platform::VoicePlayer {
    Q_OBJECT
public:
    explicit QtVoicePlayer(const platform::Resources& resources, QObject* parent = nullptr);
    ~QtVoicePlayer() override;

    void play(const std::string& clip) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void clear() override;
    const std::string& clip() const override { return clip_; }
    bool isPlaying() const override { return state_ == State::Playing; }
    double position() const override;
    // The player's duration once it knows it, before that the resource store's length of the clip.
    double length() const override;

    // The last error of the media backend for the clip held (empty when none).
    const QString& errorString() const { return error_; }
    QMediaPlayer& mediaPlayer() { return media(); }

signals:
    // Playing, pausing, stopping, reaching the end, failing; not every step of the position.
    void changed();

private:
    enum class State { Idle, Playing, Paused };  // Idle: at the start (or without a clip)
    void setState(State s);
    void onMediaStatus(int status);
    void onError(const QString& text);

    const platform::Resources& resources_;
    QMediaPlayer& media();
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
    std::string clip_;
    bool playable_ = false;  // the clip was found in the resource store
    double storeLength_ = 0;
    State state_ = State::Idle;
    QString error_;
};

class QtAudio final : public QObject, public platform::Audio {
    Q_OBJECT
public:
    explicit QtAudio(const platform::Resources& resources, QObject* parent = nullptr);
    ~QtAudio() override;

    // Plays the WAV resource once, over the voice clip and over itself.
    void playSound(const std::string& resource) override;
    platform::VoicePlayer& voice() override { return *voice_; }
    QtVoicePlayer& player() { return *voice_; }

    // The effect that plays the resource, once it was played; null before or when it is missing.
    const QSoundEffect* effect(const std::string& resource) const;

private:
    const platform::Resources& resources_;
    std::unique_ptr<QtVoicePlayer> voice_;
    std::map<std::string, std::unique_ptr<QSoundEffect>> effects_;  // by normalised resource name
    std::set<std::string> missing_;                                  // logged once each
};

}  // namespace parlevo::app
