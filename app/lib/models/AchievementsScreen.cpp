/*
 * Gives QML the achievement rows, the content state and the panel layout, and passes gauge taps
 * and the update button back to the game logic. Reads go straight to the referenced screen, so no
 * second copy can fall behind. Changes to the rows reach the view through the base class, while
 * the content state has a signal of its own. Both inputs act on the logic first and run
 * afterInput_ last.
 */
#include "models/AchievementsScreen.h"

#include <QVariantList>

#include "models/Presentation.h"

namespace parlevo::app {

using Content = statistic::WorkWithAchievements::Content;

AchievementsScreen::AchievementsScreen(statistic::WorkWithAchievements& screen, std::function<void()> afterInput,
                                       QObject* parent)
    : ListAdapter(screen.changes, parent), screen_(screen), afterInput_(std::move(afterInput)) {
    content_ = screen_.changed.listen([this] { emit contentChanged(); });
}

QString AchievementsScreen::content() const {
    switch (screen_.content) {
        case Content::Rows: return QStringLiteral("rows");
        case Content::NoConnection: return QStringLiteral("noConnection");
        case Content::NoAchievements: return QStringLiteral("noAchievements");
        // Leaves the switch for the empty string below.
        case Content::Nothing: break;
    }
    return {};
}

QVariantMap AchievementsScreen::panelLayout(double devicePixelRatio) const {
    // A ratio of zero or less would break the divisions below, so 1 stands in for it.
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const auto l = screen_.panelLayout();
    // With a height of 400, a y of 100 and a ratio of 2, a centre lands at (200 - 100) / 2 = 50
    // from the top.
    QVariantList centres;
    // The parts are placed by their centre's height above the panel's centre.
    for (const int32_t y : l.y) centres.push_back((l.height / 2.0 - y) / dpr);
    return {{QStringLiteral("width"), l.width / dpr},
            {QStringLiteral("height"), l.height / dpr},
            {QStringLiteral("centres"), centres}};
}

void AchievementsScreen::tapGauge(int row) {
    // The cast would turn a negative row into a huge index, so it is dropped first.
    if (row >= 0) screen_.tapGauge(static_cast<size_t>(row));
    if (afterInput_) afterInput_();
}

void AchievementsScreen::update() {
    screen_.ClickButtonUpdateInAchive();
    if (afterInput_) afterInput_();
}

QVariant AchievementsScreen::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const statistic::AchievementRow& r = screen_.rows[static_cast<size_t>(index.row())];
    switch (role) {
        case Key: return r.key;
        case Qt::DisplayRole:
        case Title: return qstr(r.title);
        case Description: return qstr(r.description);
        case Agreement: return qstr(r.agreement);
        case GaugeText: return qstr(r.gaugeText);
        case Fill: return r.fill;
        case ShareKnown: return r.shareKnown;
        default: return {};
    }
}

QHash<int, QByteArray> AchievementsScreen::roleNames() const {
    return {{Key, "key"},           {Title, "title"}, {Description, "description"}, {Agreement, "agreement"},
            {GaugeText, "gaugeText"}, {Fill, "fill"},  {ShareKnown, "shareKnown"}};
}

}  // namespace parlevo::app
