#pragma once
// The closing screen once the story has ended: where it ended (the last line of the dialog that
// closed it), the achievements the player unlocked out of all, and the ways on: the achievements,
// a new play-through, or back to the dialogs. It comes up on the dialog list until the player
// puts it away, and again after a restart ends anew.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "platform/Changed.h"

namespace parlevo::chat {
class InitListOfDialog;
}
namespace parlevo::driver {
class mainComposition;
}

namespace parlevo::app {

class EndingScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EndingModel)
    QML_UNCREATABLE("the game's closing screen")
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(QString partner READ partner NOTIFY changed)
    Q_PROPERTY(QString lastLine READ lastLine NOTIFY changed)
    Q_PROPERTY(QStringList achievements READ achievements NOTIFY changed)
    Q_PROPERTY(int achievementTotal READ achievementTotal NOTIFY changed)
    // The titles one to a line, each after a bullet.
    Q_PROPERTY(QString achievementLines READ achievementLines NOTIFY changed)
public:
    EndingScreen(chat::InitListOfDialog& list, driver::mainComposition& driver, std::function<void()> afterInput,
                 QObject* parent);

    bool open() const { return reached_ && !dismissed_; }
    QString partner() const { return partner_; }
    QString lastLine() const { return lastLine_; }
    QStringList achievements() const { return achievements_; }
    int achievementTotal() const { return total_; }
    QString achievementLines() const;

    // Back to the dialogs; the screen stays away until the story ends again.
    Q_INVOKABLE void dismiss();
    // A new play-through, after the same confirmation as in the settings.
    Q_INVOKABLE void restart();
    // Reads the store again; announces what changed.
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    chat::InitListOfDialog& list_;
    driver::mainComposition& driver_;
    std::function<void()> afterInput_;
    platform::Changed::Listening listening_;
    platform::Changed::Listening screen_;
    bool reached_ = false;
    bool dismissed_ = false;
    QString partner_;
    QString lastLine_;
    QStringList achievements_;
    int total_ = 0;
};

}  // namespace parlevo::app
