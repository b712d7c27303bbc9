/*
 * Holds what the closing screen shows once the story has ended: the partner, the last line, the
 * achievements reached and their total. refresh() gathers all of it anew whenever the dialog list
 * or the current dialog changes, and signals only when something differs. Dismissing is remembered
 * here until the game is no longer at its end.
 */
#include "models/EndingScreen.h"

#include <utility>

#include "chat/InitListOfDialog.h"
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "models/Presentation.h"
#include "statistic/managerAchievements.h"

namespace parlevo::app {

using driver::CsGlobals;

EndingScreen::EndingScreen(chat::InitListOfDialog& list, driver::mainComposition& driver, std::function<void()> afterInput,
                           QObject* parent)
    : QObject(parent), list_(list), driver_(driver), afterInput_(std::move(afterInput)) {
    // The list is built again after every delivered line, the ending's last one too.
    listening_ = list_.changed.listen([this] { refresh(); });
    screen_ = CsGlobals::currentDialog.changed.listen([this] { refresh(); });
    // Covers a game that had already ended before this object was made.
    refresh();
}

QString EndingScreen::achievementLines() const {
    QStringList lines;
    // Two titles give two bulleted lines with no break after the second; no titles give an empty
    // string.
    for (const QString& title : achievements_) lines << QStringLiteral("•  ") + title;
    return lines.join(QLatin1Char('\n'));
}

void EndingScreen::dismiss() {
    // A repeated dismissal sends no second signal, though afterInput_ still runs.
    if (!dismissed_) {
        dismissed_ = true;
        emit changed();
    }
    if (afterInput_) afterInput_();
}

void EndingScreen::restart() {
    driver_.onClickResetProgress();
    if (afterInput_) afterInput_();
}

void EndingScreen::refresh() {
    const bool reached = CsGlobals::endGame;
    QString partner, lastLine;
    QStringList unlocked;
    int total = 0;
    if (reached) {
        constexpr int32_t ending = driver::mainComposition::EndGameDialog;
        // If no row belongs to the ending's dialog, the partner and last line stay empty.
        for (const chat::DialogRow& row : list_.rows)
            if (row.origin == ending) {
                partner = qstr(row.name);
                lastLine = richText(row.preview);
            }
        // Without a table the total stays 0 and no titles are listed.
        if (const statistic::managerAchievements* table = driver_.getMA()) {
            total = static_cast<int>(table->Achievements().size());
            for (const auto& [key, a] : table->getReachedAchiev()) unlocked << qstr(a->Title());
        }
    }
    // A story played anew comes to its closing screen again.
    const bool dismissed = reached && dismissed_;
    // Refreshes come often, so equal values end here without waking QML.
    if (reached == reached_ && dismissed == dismissed_ && partner == partner_ && lastLine == lastLine_ &&
        unlocked == achievements_ && total == total_)
        return;
    // All fields are set before the one signal, so a reader never sees old and new values mixed.
    reached_ = reached;
    dismissed_ = dismissed;
    partner_ = partner;
    lastLine_ = lastLine;
    achievements_ = unlocked;
    total_ = total;
    emit changed();
}

}  // namespace parlevo::app
